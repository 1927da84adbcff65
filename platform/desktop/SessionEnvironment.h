// Settings for the toolkit that depend on the desktop session and must be made before the
// application object exists, because Qt reads them from the environment while it starts.
#pragma once

// Prefers X11 (through XWayland on a Wayland desktop) and falls back to native Wayland, unless
// the user chose a platform; keeps D-Bus from starting a bus of its own, and Qt from creating
// a runtime folder, where the session provides neither (and Qt from warning about that folder).
void PrepareSessionEnvironment();
