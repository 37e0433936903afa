#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/picture/PictureLimits.h"
#include "platform/picture/PictureRows.h"

namespace orvalo {

// Decodes a whole JPEG file held in memory, at full size, into a 24-bit colour image
// (QImage::Format_RGB888): grey pictures in colour, CMYK and YCCK pictures converted
// (inverted CMYK when the file has an Adobe marker, as image editors write it), and
// turned upright as the file's Exif block says (Exif.h): width and height are the
// upright ones. An Exif block that cannot be read leaves the picture as stored. An
// RGB ICC profile in the APP2 markers converts the colours to sRGB (ColorProfile.h).
//
// A header that cannot be read (including empty input), a picture above
// limits.maxPixels or a progressive file of more than limits.maxScans scans throws
// orvalo::Exception. Damage after the header does not: the picture comes out as far
// as the decoder got, the rest grey. The library prints nothing.
QImage DecodeJpeg(std::span<const std::uint8_t> file, const DecodeLimits& limits = {});

// Decodes a JPEG file as DecodeJpeg does, with the same colours and pixels, into
// `rows` (PictureRows.h): the stored rows and the file's turn, for `rows` to place.
// Only the rows `rows` wants are decoded, and of them only the columns it asks for,
// as far as the decoder can pass over the others. Fails as DecodeJpeg does; an
// exception from rows.Begin passes through. A file damaged after its header gives
// its rows as far as the decoder got, and End fills the rest grey.
void DecodeJpegRows(std::span<const std::uint8_t> file, PictureRows& rows,
                    const DecodeLimits& limits = {});

// A picture decoded small, for a preview.
struct JpegPreview {
  QImage image;    // upright, 24-bit, at the scale chosen
  QSize fullSize;  // the upright size at full scale, as DecodeJpeg gives it
};

// Decodes as DecodeJpeg does, at the smallest of libjpeg's scales 1/8, 2/8 ... 8/8
// whose longer side still has at least `coverPx` pixels (full size when even that
// has fewer). Fails as DecodeJpeg does, the pixel cap applying to the full size.
//
// When the file's Exif block holds a thumbnail (FindExifThumbnail, Exif.h) that
// decodes whole and whose longer side has at least `coverPx` pixels, that is decoded
// instead, at the same choice of scale, turned as the main picture is; fullSize
// still comes from the main picture's header. A thumbnail that fails or falls short
// is passed over without a word.
JpegPreview DecodeJpegPreview(std::span<const std::uint8_t> file, int coverPx,
                              const DecodeLimits& limits = {});

// The thumbnail DecodeJpegPreview would show, found in `head`, the first bytes of a
// file: the header up to the first scan, which holds the Exif block, lies there in
// camera and phone files, so the rest need not be read. Nothing when the header is
// not whole and undamaged within `head`, when the file has no thumbnail that covers
// coverPx, or when it is above the pixel cap; DecodeJpegPreview on the whole file
// then decides. Throws only when cancelled.
std::optional<JpegPreview> DecodeJpegThumbnail(std::span<const std::uint8_t> head, int coverPx,
                                               const DecodeLimits& limits = {});

}  // namespace orvalo
