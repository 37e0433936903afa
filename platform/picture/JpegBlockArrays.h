#pragma once

#include <cstddef>

#include "platform/picture/Jpeglib.h"

namespace orvalo {

// The coefficient arrays of one decompressor: a progressive file keeps every
// coefficient of the picture while its scans are read. The library zeroes each row
// of them as it first reaches it, touching all of it even where the file holds
// nothing; these arrays are fresh pages mapped from the kernel instead, which it
// zeroes only when written. A file cut short, or one that claims a frame far larger
// than its data, then costs memory for what it holds, and a run that ends during
// such a load has little to give back.
//
// They keep to the decompressor's max_memory_to_use, failing through its error
// manager as the library does when its own arrays would not fit, and answer every
// access the library's way (JERR_BAD_VIRTUAL_ACCESS outside an array).
class JpegBlockArrays {
 public:
  JpegBlockArrays() = default;
  ~JpegBlockArrays();
  JpegBlockArrays(const JpegBlockArrays&) = delete;
  JpegBlockArrays& operator=(const JpegBlockArrays&) = delete;

  // Takes over the block arrays of `cinfo`, just created, for the rest of its life;
  // the arrays go with its image pool. Uses cinfo->client_data.
  void Install(j_decompress_ptr cinfo);

 private:
  struct Array {
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rows = 0;
    JDIMENSION maxAccess = 0;
    std::size_t bytes = 0;
    JBLOCKROW blocks = nullptr;  // mapped, `bytes` long, once realized
    JBLOCKROW* rowStarts = nullptr;
  };

  static JpegBlockArrays& Of(j_common_ptr cinfo);
  static jvirt_barray_ptr Request(j_common_ptr cinfo, int poolId, boolean preZero,
                                  JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION maxAccess);
  static void Realize(j_common_ptr cinfo);
  static JBLOCKARRAY Access(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION startRow,
                            JDIMENSION rows, boolean writable);
  static void FreePool(j_common_ptr cinfo, int poolId);
  static void SelfDestruct(j_common_ptr cinfo);
  void FreeAll();

  // One array per component at most.
  Array arrays_[MAX_COMPONENTS];
  int count_ = 0;
  void (*libraryRealize_)(j_common_ptr) = nullptr;
  void (*libraryFreePool_)(j_common_ptr, int) = nullptr;
  void (*librarySelfDestruct_)(j_common_ptr) = nullptr;
};

}  // namespace orvalo
