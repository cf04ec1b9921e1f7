// ALSA's own error printing, turned off once for the process: failures reach the callers
// through results.
#pragma once

void QuietAlsaErrors();
