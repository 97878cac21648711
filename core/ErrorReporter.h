// The one way errors reach the operator.
#pragma once

// Maps `code` to its text, logs it, stores it in ErrorNo and shows the error box.
void ShowErrorMessage(int code, int a = 0, int b = 0);
