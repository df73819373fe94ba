#pragma once
// The skin-described window library: controls, layouts, the paint manager, the dialog builder,
// native windows and the user-automation driver.

#include <dui/Automation.h>
#include <dui/Base.h>
#include <dui/Container.h>
#include <dui/Control.h>
#include <dui/Controls.h>
#include <dui/DialogBuilder.h>
#include <dui/PaintManager.h>
#include <dui/Render.h>
#include <dui/WindowWnd.h>
