#pragma once
// The Settings tab's "Render pages that need JavaScript": on, the pages whose HTML looks
// like a shell built by scripts are rendered in Chromium (--render-js auto). Without
// Chromium the box is disabled and its tooltip says what to install.

#include "crawl/PageRenderer.h"

class QCheckBox;
class QWidget;

// The box, named "CheckBoxRenderJs", at (left, top) of page; off.
QCheckBox* AddRenderChoice(QWidget* page, int left, int top, bool engineInstalled);
TRenderMode RenderModeOf(const QCheckBox* box);
