/*
 * Registers the settings record class as an entity, outside its header.
 */
#include "QOFileOperationsSettings.h"

QO_REGISTER_ENTITY(QOFileOperationsSettings)
