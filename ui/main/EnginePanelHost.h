// The built-in engine's I/O panel beside the main window: the engine opens it
// only while the main window is neither minimised nor maximised, and the main
// window takes it away before it goes itself.
#pragma once

void InstallEnginePanelHost();
void RemoveEnginePanelHost();
