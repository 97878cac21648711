#include "ServiceAccess.h"

ServiceAccess& TheServiceAccess()
{
    static ServiceAccess state;
    return state;
}
