/*
 * Maps a trace hop to its text label, empty from hopCount on.
 */
#include "link/LinkTrace.h"


const char* LinkTrace::name (Hop hop)
{
    static const char* const names[] = { "handed_over", "written", "amp_took", "amp_sent", "read", "dispatched", "confirmed" };
    return hop < hopCount ? names[hop] : "";
}
