// Shows one message box and prints the answer, so that a test can drive a real dialog from outside.
// Usage: MessageBoxProbe CAPTION TEXT ok|yesno
#include <kestrin/platform/Platform.h>

#include <cstdio>
#include <cstring>

using kst::platform::MessageBoxAnswer;
using kst::platform::MessageBoxButtons;

namespace {

const char* answerName(MessageBoxAnswer answer) {
    switch (answer) {
    case MessageBoxAnswer::Ok:
        return "Ok";
    case MessageBoxAnswer::Yes:
        return "Yes";
    case MessageBoxAnswer::No:
        return "No";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CAPTION TEXT ok|yesno\n", argv[0]);
        return 2;
    }
    kst::platform::MessageBoxRequest request;
    request.caption = argv[1];
    request.text = argv[2];
    request.buttons = std::strcmp(argv[3], "yesno") == 0 ? MessageBoxButtons::YesNo : MessageBoxButtons::Ok;
    std::printf("%s\n", answerName(kst::platform::messageBox(request)));
    std::fflush(stdout);
    return 0;
}
