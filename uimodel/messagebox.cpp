// The message boxes' policy and the error texts.
#include "uimodel/messagebox.h"

#include "uimodel/texts.h"

#include <cstdio>

namespace jr::uimodel {

BoxPolicy boxPolicy(BoxKind kind, int buttons, std::u16string_view caption) {
    BoxPolicy policy;
    // A caption given wins; an error box has none of its own.
    policy.caption = !caption.empty()                ? std::u16string(caption)
                     : kind == BoxKind::Confirmation ? kConfirmCaption
                     : kind == BoxKind::Information  ? kInformationCaption
                                                     : u"";
    struct Def {
        int flag;
        BoxButton button;
    };
    const Def defs[] = {
        {mbYes, {kYesCaption, mrYes}}, {mbNo, {kNoCaption, mrNo}}, {mbOK, {kOkCaption, mrOk}}};
    for (const Def& d : defs) {
        if (!(buttons & d.flag))
            continue;
        // OK is the default where it is shown, else the first button.
        if (d.flag == mbOK || policy.defaultButton < 0)
            policy.defaultButton = static_cast<int>(policy.buttons.size());
        policy.buttons.push_back(d.button);
    }
    // Esc answers No where it is shown, else OK.
    policy.cancelResult = (buttons & mbNo) ? mrNo : (buttons & mbOK) ? mrOk : mrCancel;
    return policy;
}

char16_t accessKey(std::u16string_view caption) {
    const std::size_t amp = caption.find(u'&');
    if (amp == std::u16string_view::npos || amp + 1 >= caption.size())
        return 0;
    const char16_t c = caption[amp + 1];
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

int resultOfAccessKey(const BoxPolicy& policy, char16_t key) {
    if (key == 0)
        return 0;
    for (const BoxButton& b : policy.buttons)
        if (accessKey(b.caption) == key)
            return b.result;
    return 0;
}

std::u16string errorDisplayText(std::u16string message) {
    if (!message.empty() && message.back() > u'.')
        message += u'.';
    return message;
}

std::u16string startupErrorText(std::u16string_view className, std::u16string_view module,
                                uint64_t address, std::u16string_view message) {
    char hex[20];
    std::snprintf(hex, sizeof hex, "%08llX", static_cast<unsigned long long>(address));
    std::u16string text = kStartupException;
    text += className;
    text += kStartupInModule;
    text += module;
    text += kStartupAt;
    for (const char* p = hex; *p; ++p)
        text += static_cast<char16_t>(*p);
    text += u".\n";
    // Its own rule: a stop unless the message ends in one, whatever character ends it.
    text += message;
    if (!message.empty() && message.back() != u'.')
        text += u'.';
    text += u'\n';
    return text;
}

} // namespace jr::uimodel
