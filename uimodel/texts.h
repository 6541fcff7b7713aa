// Every text of the window and its boxes, in one place for both shells. UTF-16, as both
// toolkits hold text.
#pragma once

namespace jr::uimodel {

// The application's own window and the error display's caption.
inline constexpr char16_t kApplicationTitle[] = u"Изменение размера JPG рисунков";
// The main window's caption.
inline constexpr char16_t kMainWindowCaption[] = u"Изменение размера группы JPG рисунков";

inline constexpr char16_t kLabel1Caption[] = u"Новая ширина:";
inline constexpr char16_t kLabel2Caption[] = u"Новая высота:";
inline constexpr char16_t kButton1Caption[] = u"Изменить размер";
inline constexpr char16_t kButton2Caption[] = u"Выделить все";
inline constexpr char16_t kButton3Caption[] = u"Снять отметку со всех";

inline constexpr char16_t kFileListHint[] =
    u"Отметьте файлы удерживая клавишу Ctrl и щелкая левой кнопкой мыши";
inline constexpr char16_t kWidthHint[] = u"Введите максимальную ширину нового размера";
inline constexpr char16_t kHeightHint[] = u"Введите максимальную высоту нового размера";
inline constexpr char16_t kButton1Hint[] =
    u"Нажатие кнопки приведёт к изменению размера всех отмеченных рисунков. "
    u"Убедитесь, что все параметры заданы верно.";
inline constexpr char16_t kButton2Hint[] = u"Нажатию кнопки приведёт к отметке всех файлов папки";
inline constexpr char16_t kButton3Hint[] =
    u"Нажатие кнопки приведёт к снятию отметки со всех файлов в папке";

// What a screen reader calls the two lists and the drive selector.
inline constexpr char16_t kFolderListName[] = u"Папки";
inline constexpr char16_t kFileListName[] = u"Рисунки";
inline constexpr char16_t kDriveSelectorName[] = u"Диск";
// ... and a limit field's two arrows, as the system's own spin controls name theirs.
inline constexpr char16_t kSpinUpName[] = u"Больше";
inline constexpr char16_t kSpinDownName[] = u"Меньше";

// The progress box of a long run: its button; its caption counts in the run's own words
// (messages::kWrittenCount).
inline constexpr char16_t kStopCaption[] = u"Остановить";

// The message boxes' captions and buttons; "&" marks the access key.
inline constexpr char16_t kConfirmCaption[] = u"Confirm";
inline constexpr char16_t kInformationCaption[] = u"Information";
inline constexpr char16_t kStartupErrorCaption[] = u"Application Error";
inline constexpr char16_t kYesCaption[] = u"&Yes";
inline constexpr char16_t kNoCaption[] = u"&No";
inline constexpr char16_t kOkCaption[] = u"OK";

// The start-up error box's first line: "Exception <kind> in module <module> at <address>."
inline constexpr char16_t kStartupException[] = u"Exception ";
inline constexpr char16_t kStartupInModule[] = u" in module ";
inline constexpr char16_t kStartupAt[] = u" at ";

} // namespace jr::uimodel
