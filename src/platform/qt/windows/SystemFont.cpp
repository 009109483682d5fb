// GDI says which face it realises for a requested one, after the font substitutes of the
// registry ("MS Shell Dlg" is one) and its own fallbacks.
#include "platform/qt/SystemFont.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace psdkvx {

QString SystemDrawnFace(const QString& family, int pixelSize) {
    const std::wstring name = family.toStdWString();
    LOGFONTW wanted{};
    if (name.empty() || name.size() >= LF_FACESIZE) return {};
    std::copy(name.begin(), name.end(), wanted.lfFaceName);
    wanted.lfHeight = -pixelSize; // the characters' height, not the cell's
    wanted.lfCharSet = DEFAULT_CHARSET;
    HFONT font = ::CreateFontIndirectW(&wanted);
    if (font == nullptr) return {};
    QString face;
    if (HDC surface = ::CreateCompatibleDC(nullptr); surface != nullptr) {
        const HGDIOBJ previous = ::SelectObject(surface, font);
        wchar_t drawn[LF_FACESIZE] = {};
        if (::GetTextFaceW(surface, LF_FACESIZE, drawn) > 0) face = QString::fromWCharArray(drawn);
        ::SelectObject(surface, previous);
        ::DeleteDC(surface);
    }
    ::DeleteObject(font);
    return face;
}

} // namespace psdkvx
