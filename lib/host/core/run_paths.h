// The files a run names on its command line and in its key script, checked before anything runs: no
// output may be another output or the key script file it reads, or the one would overwrite the other.
#pragma once

#include "host/core/key_script.h"
#include "host/core/options.h"
#include "host/core/result.h"

namespace host {

// A failure names the two that name one file ("--record=s.mkv and --video=s.mkv name the same file").
// A key script may save its own shots and dumps to one path as often as it likes: the last one stands.
Status pathsApart(const Options& options, const KeyScript& script);

} // namespace host
