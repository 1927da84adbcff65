// SIGTERM (a logout, `kill`, a service manager) ends the program the way closing its main window
// does: the message loop ends, and the exit that follows is the usual one, with exit code 0.
#pragma once

// Needs the application object.
void QuitOnTerminationSignal();
