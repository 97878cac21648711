// Until the start-up check learns it: the controller has no parameters of its
// own stored, so Ctrl+N does not write them.
bool g_ControllerParamsStored = false;
