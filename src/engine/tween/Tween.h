#pragma once
// The tween library in one include: eases, step descriptions and their factories, sequences, handles
// and the engine that plays them.

#include "engine/tween/Ease.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/TweenBuilder.h"
#include "engine/tween/TweenEngine.h"
#include "engine/tween/TweenHandle.h"
#include "engine/tween/Tweens.h"
