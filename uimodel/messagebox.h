// The message boxes' policy, the same in both shells: which buttons a box shows and in what
// order, their captions and access keys, the default and the cancel answer, the results; and
// the texts of the error display and the start-up error box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jr::uimodel {

enum class BoxKind { Confirmation, Information, Error };

// Button sets, combined with |.
enum BoxButtons { mbYes = 1, mbNo = 2, mbOK = 4 };

// What a box returns: the button's result, or mrCancel when it was closed without one.
enum BoxResult { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

struct BoxButton {
    const char16_t* caption; // "&" before the access key
    int result;
};

struct BoxPolicy {
    std::u16string caption;
    std::vector<BoxButton> buttons; // shown left to right in the order Yes, No, OK
    int defaultButton = -1;         // index of the button Enter presses; focused at first
    int cancelResult = mrCancel;    // what Esc answers
};

// The policy of a box of kind with the given buttons. The caption is "Confirm" or
// "Information" for those kinds, else the one given.
BoxPolicy boxPolicy(BoxKind kind, int buttons, std::u16string_view caption = {});

// Whether the run's confirmation, answered with result, lets the run go on: Yes alone does;
// No, Esc and closing the box do not.
inline bool confirmed(int result) {
    return result == mrYes;
}

// The access key of a caption in upper case (the letter after "&"), or 0 for none.
char16_t accessKey(std::u16string_view caption);

// The result of the button whose access key is key (upper case), or 0 for none.
int resultOfAccessKey(const BoxPolicy& policy, char16_t key);

// The text the error display shows: the message, with "." appended after a character whose code
// is greater than that of ".".
std::u16string errorDisplayText(std::u16string message);

// The start-up error box: "Exception <kind> in module <module> at <address>.", then the
// message, each on a line of its own. Its rule for the full stop is not the error display's:
// one is added whenever the message does not end in ".", after ")" too.
std::u16string startupErrorText(std::u16string_view className, std::u16string_view module,
                                uint64_t address, std::u16string_view message);

} // namespace jr::uimodel
