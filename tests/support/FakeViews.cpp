/*
 * Holds the one FakeViews object, built on the first call.
 */
#include "FakeViews.h"

FakeViews& TestViews()
{
    static FakeViews views;
    return views;
}
