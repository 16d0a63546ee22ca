#pragma once
// The Settings tab's "Render pages that need JavaScript": never, auto (the pages whose HTML
// looks like a shell built by scripts) or always, as --render-js. Without Chromium the
// choice is disabled at never and its tooltip says what to install.

#include "crawl/PageRenderer.h"

class QComboBox;
class QWidget;

// The caption and, after it, the choice named "ComboBoxRenderJs", at (left, top) of parent;
// never chosen.
QComboBox* AddRenderChoice(QWidget* parent, int left, int top, bool engineInstalled);
TRenderMode RenderModeOf(const QComboBox* choice);
