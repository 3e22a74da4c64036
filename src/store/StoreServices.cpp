/*
 * Holds one program-wide hook; calling it while empty throws std::bad_function_call, so test it
 * first.
 */
#include "store/StoreServices.h"

namespace StoreServices {

std::function<QString(QString&, const QString&)> GetNewGroup;

void Reset()
{
    GetNewGroup = nullptr;
}

}  // namespace StoreServices
