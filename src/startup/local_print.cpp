/*
 * Writes one line to the local screen model and has the platform present it.
 */
#include "startup/local_print.h"

#include "platform/platform.h"
#include "visit/session.h"

namespace mx {

void PrintLine(Session& s, std::string_view text) {
    ScreenModel& screen = s.platform.screen();
    screen.Write(text);
    screen.NewLine();
    s.platform.present();
}

}  // namespace mx
