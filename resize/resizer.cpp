// The per-picture step and the batch run.
#include "resizer.h"

#include "bitmap.h"
#include "errors.h"
#include "fit.h"
#include "freememory.h"
#include "jpegimage.h"

namespace jr {

namespace {
// libjpeg's largest side (JPEG_MAX_DIMENSION) and its code for a picture beyond it.
constexpr int32_t kMaxSide = 65500;
constexpr int kImageTooBig = 41;
} // namespace

const char* const kConfirmText =
    "Вы уверены что хотите изменить размер выделенных рисунков? Программа удаляет старые файлы и "
    "заменяет их новыми. Автор программы не несёт ответственности за необдуманное изменение "
    "размера. Продолжить?";
const char* const kDoneText = "Изменение размера завершено.";

void resizePicture(const std::string& path, const LimitSource& widthLimit,
                   const LimitSource& heightLimit) {
    TJPEGImage picture;
    picture.LoadFromFile(path);
    const FitResult fit = fitPicture(picture.Width(), picture.Height(), widthLimit, heightLimit);
    if (fit.newWidth < 1 || fit.newHeight < 1)
        throw EPictureError("Рисунок \"" + path + "\" не изменён: новый размер " +
                            std::to_string(fit.newWidth) + " × " + std::to_string(fit.newHeight) +
                            " меньше одного пикселя. Проверьте новую ширину и высоту.");
    // The encoder would refuse it anyway; refusing now spares making a bitmap that large.
    if (fit.newWidth > kMaxSide || fit.newHeight > kMaxSide)
        throw EJPEG(kImageTooBig);
    // Everything the step will hold at once must be there now: a typo in a limit must end in
    // an error, not in the system killing the program halfway through filling a bitmap.
    if (pictureWorkBytes(picture, fit.newWidth, fit.newHeight) > availableMemory())
        throw EOutOfResources("Out of system resources");

    TBitmap bitmap;
    bitmap.SetWidth(fit.newWidth);
    bitmap.SetHeight(fit.newHeight);
    TCanvas canvas = bitmap.Canvas();
    canvas.StretchDraw(canvas.ClipRect(), picture);

    // The bitmap is not needed after this, so the picture takes it without a copy.
    picture.Assign(std::move(bitmap));
    picture.SaveToFile(path);
}

std::size_t pictureWorkBytes(const TJPEGImage& picture, int32_t newWidth, int32_t newHeight) {
    const std::size_t bitmap = static_cast<std::size_t>(newWidth) * 3 * newHeight;
    return bitmap + picture.decodeWorkBytes() +
           TJPEGImage::encodeWorkBytes(newWidth, newHeight, picture.ProgressiveEncoding());
}

std::string picturePath(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

void runBatch(const ChooserState& chooser, RunDialogs& dialogs) {
    if (dialogs.confirm(kConfirmText) != kResultYes)
        return;
    const int32_t count = chooser.itemCount();
    for (int32_t i = 0; i < count; ++i) {
        if (!chooser.itemSelected(i))
            continue;
        resizePicture(
            picturePath(chooser.currentFolder(), chooser.itemName(i)),
            [&chooser] { return chooser.widthLimit(); },
            [&chooser] { return chooser.heightLimit(); });
    }
    dialogs.inform(kDoneText);
}

} // namespace jr
