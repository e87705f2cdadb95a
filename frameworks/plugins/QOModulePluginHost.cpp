/*
 * Even a pure virtual destructor needs a body, because the destructor of each derived host calls
 * it.
 */
#include "QOModulePluginHost.h"

QOModulePluginHost::~QOModulePluginHost() = default;
