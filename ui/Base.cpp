/*
 * Default message handler: answers every message with kMessageUnknown.
 */
#include "ui/Base.h"

namespace VSTGUI {

CMessageResult CBaseObject::notify(CBaseObject*, IdStringPtr) { return kMessageUnknown; }

}  // namespace VSTGUI
