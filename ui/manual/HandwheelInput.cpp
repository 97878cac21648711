/*
 * Defines the single handwheel input record, which starts all zero.
 */
#include "HandwheelInput.h"

THandwheelInput HandwheelInput;
