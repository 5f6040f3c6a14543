// X requests that the server may refuse without that ending the process:
// Xlib's default error handler would end it with status 1.
#pragma once

#include <X11/Xlib.h>

#include <functional>

// Makes the requests request sends on display and waits for the server's
// answer (XSync), with any error it reports in the meantime noted here
// instead of going to the error handler in place. Returns false when the
// server refused a request. Earlier requests still unanswered are answered
// in the same wait: call XSync first to leave their errors to the usual
// handler.
bool xRequestsAccepted(Display* display, const std::function<void()>& request);
