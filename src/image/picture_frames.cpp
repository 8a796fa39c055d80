/*
 * Sends a file to the frame reader of its sniffed format; for the others it wraps DecodePicture's
 * single result as one frame.
 */
#include "image/picture_frames.h"

#include "image/apng_reader.h"
#include "image/decode.h"
#include "image/frame_canvas.h"
#include "image/gif_decoder.h"
#include "image/picture_format.h"
#include "image/tiff_decoder.h"
#include "image/webp_decoder.h"

PictureFrames ReadPictureFrames(FileBytes bytes, const std::string& name) {
  switch (SniffPictureFormat(bytes.data(), bytes.size(), name)) {
    case PictureFormat::Gif:
      return DecodeGifFrames(bytes, name);
    case PictureFormat::Png:
      return DecodeApngFrames(bytes, name);
    case PictureFormat::WebP:
      return DecodeWebPFrames(bytes, name);
    case PictureFormat::Tiff:
      return DecodeTiffPages(bytes, name);
    default:
      // Unknown lands here too, which leaves it to DecodePicture to accept or refuse the file.
      break;
  }
  FrameList frames(name);
  DecodedPicture picture = DecodePicture(bytes, name);
  // PictureFrame promises an empty remark.
  picture.remark.clear();
  frames.Add(std::move(picture), 0);
  return frames.Take(1);
}
