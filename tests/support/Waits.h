#pragma once

// Waiting on events, never on the clock: each of these runs the Qt event
// loop until something the app started has come to its end, and answers
// false only when that did not happen within the (generous) time given,
// which bounds a failing test and nothing else.
namespace testsupport {

// Until every task posted to the main queue so far, and every task those
// post in turn (a few rounds deep), has run.
bool drainMainQueue(int timeoutMs = 10000);

// Until every HTTP request and picture download the process started has
// had its answer handled (its one callback ran, or it failed or was
// cancelled), then the main queue drained.
bool waitForHttpIdle(int timeoutMs = 20000);

// Until no delayed call on the real clock (`plat::after`, a progress HUD's
// timed hide) is waiting any more, then the main queue drained.
bool waitForDelays(int timeoutMs = 20000);

// Both at once: until nothing the app started is still to come (no delayed
// call, no HTTP answer, no picture download) and the main queue has
// drained. After it, what a tap or a reply was going to change on screen
// has changed, and what was not going to happen has not.
bool waitForIdle(int timeoutMs = 20000);

} // namespace testsupport
