// Everything an editor needs from the toolkit, in one include.
#pragma once

#include "ui/AnimKnob.h"
#include "ui/FileSelector.h"
#include "ui/Frame.h"
#include "ui/IController.h"
#include "ui/OnOffButton.h"
#include "ui/OptionMenu.h"
#include "ui/ParamDisplay.h"
#include "ui/Resources.h"
#include "ui/RunLoop.h"
#include "ui/SegmentButton.h"
#include "ui/TextButton.h"
#include "ui/TextEdit.h"
#include "ui/Timer.h"
#include "ui/UIDescription.h"
#include "ui/ValueReadout.h"
#include "ui/ViewSwitchContainer.h"
