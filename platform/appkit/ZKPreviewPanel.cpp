/*
 * Keeps one process-wide panel pointer; setting it never deletes the earlier panel.
 */
#include "ZKPreviewPanel.h"

namespace {
ZKPreviewPanel *g_sharedPanel = nullptr;
}

ZKPreviewPanel *ZKPreviewPanel::sharedPreviewPanel() { return g_sharedPanel; }
void ZKPreviewPanel::setSharedPreviewPanel(ZKPreviewPanel *panel) { g_sharedPanel = panel; }
