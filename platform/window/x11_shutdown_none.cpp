/*
 * Gives the guard an empty constructor and destructor, leaving X errors alone.
 */
#include "platform/window/x11_shutdown.h"

namespace zigzo {

StaleWakeupGuard::StaleWakeupGuard() = default;
StaleWakeupGuard::~StaleWakeupGuard() = default;

} // namespace zigzo
