/*
 * Defines each declared log category once, under the name that filter rules match.
 */
#include "platform/app/Log.h"

namespace orvalo {

// No level is given, so debug messages too are on by default.
Q_LOGGING_CATEGORY(lcPicture, "orvalo.picture")
Q_LOGGING_CATEGORY(lcSound, "orvalo.sound")
Q_LOGGING_CATEGORY(lcSettings, "orvalo.settings")
Q_LOGGING_CATEGORY(lcApp, "orvalo.app")

}  // namespace orvalo
