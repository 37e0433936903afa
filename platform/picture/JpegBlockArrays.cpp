/*
 * Keeps a libjpeg decompressor's virtual block arrays in anonymous memory mappings by replacing
 * five entries of its memory manager. Request records an array's size, Realize maps it, and Access
 * returns pointers into it. The library's own realize, free and destroy functions still run for
 * everything else it allocates, and client_data leads the hooks back to this object.
 */
#include "platform/picture/JpegBlockArrays.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>

#include "platform/fs/HugePages.h"

// clang-format off
#include <jerror.h>
// clang-format on

namespace orvalo {
namespace {

// Leaves through the library's error handler, so callers need no return path; whatever is already
// recorded in arrays_ stays there for FreeAll.
[[noreturn]] void Fail(j_common_ptr cinfo, int code) {
  cinfo->err->msg_code = code;
  (*cinfo->err->error_exit)(cinfo);
  std::abort();  // error_exit never returns
}

}  // namespace

JpegBlockArrays::~JpegBlockArrays() {
  FreeAll();
}

// Needs a created decompressor, whose memory manager exists, and must run once for it: a second
// call would save these hooks as the library's own, and Realize would then call itself without
// end.
void JpegBlockArrays::Install(j_decompress_ptr cinfo) {
  cinfo->client_data = this;
  jpeg_memory_mgr& mem = *cinfo->mem;
  libraryRealize_ = mem.realize_virt_arrays;
  libraryFreePool_ = mem.free_pool;
  librarySelfDestruct_ = mem.self_destruct;
  mem.request_virt_barray = Request;
  mem.realize_virt_arrays = Realize;
  mem.access_virt_barray = Access;
  mem.free_pool = FreePool;
  mem.self_destruct = SelfDestruct;
}

JpegBlockArrays& JpegBlockArrays::Of(j_common_ptr cinfo) {
  return *static_cast<JpegBlockArrays*>(cinfo->client_data);
}

jvirt_barray_ptr JpegBlockArrays::Request(j_common_ptr cinfo, int poolId, boolean /*preZero*/,
                                          JDIMENSION blocksPerRow, JDIMENSION rows,
                                          JDIMENSION maxAccess) {
  JpegBlockArrays& self = Of(cinfo);
  // Arrays live in the image pool, as the library's own must.
  if (poolId != JPOOL_IMAGE) {
    Fail(cinfo, JERR_BAD_POOL_ID);
  }
  if (self.count_ == MAX_COMPONENTS) {
    Fail(cinfo, JERR_OUT_OF_MEMORY);
  }
  const std::size_t blocks = std::size_t{blocksPerRow} * rows;
  // Dividing by MAX_COMPONENTS as well leaves room for the sum over all arrays in Realize, which
  // therefore cannot overflow.
  if (blocks > std::numeric_limits<std::size_t>::max() / sizeof(JBLOCK) / MAX_COMPONENTS) {
    Fail(cinfo, JERR_OUT_OF_MEMORY);
  }
  // Every array starts zeroed, whether asked or not: fresh pages hold nothing else.
  Array& array = self.arrays_[self.count_++];
  array = Array{blocksPerRow, rows, maxAccess, blocks * sizeof(JBLOCK)};
  // The handle is really the address of the entry in arrays_, which Access casts back.
  return reinterpret_cast<jvirt_barray_ptr>(&array);
}

void JpegBlockArrays::Realize(j_common_ptr cinfo) {
  JpegBlockArrays& self = Of(cinfo);
  self.libraryRealize_(cinfo);
  const long limit = cinfo->mem->max_memory_to_use;
  std::size_t total = 0;
  for (int i = 0; i < self.count_; ++i) {
    total += self.arrays_[i].bytes;
  }
  // Where the library's arrays would need a backing store, which it has not, it fails.
  if (limit > 0 && total > static_cast<std::size_t>(limit)) {
    Fail(cinfo, JERR_NO_BACKING_STORE);
  }
  for (int i = 0; i < self.count_; ++i) {
    Array& array = self.arrays_[i];
    // Arrays mapped by an earlier call keep their contents, and one without rows is passed over
    // because mmap refuses a length of zero.
    if (array.blocks != nullptr || array.rows == 0) {
      continue;
    }
    void* blocks =
        mmap(nullptr, array.bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (blocks == MAP_FAILED) {
      Fail(cinfo, JERR_OUT_OF_MEMORY);
    }
    // Recorded before the next step that can fail, so that FreeAll will unmap it.
    array.blocks = static_cast<JBLOCKROW>(blocks);
    // Written block after block as the scans are read, where the file has data.
    if (array.bytes >= kHugePagesFromBytes) {
      AdviseHugePages(blocks, array.bytes);
    }
    array.rowStarts = static_cast<JBLOCKROW*>(std::calloc(array.rows, sizeof(JBLOCKROW)));
    if (array.rowStarts == nullptr) {
      Fail(cinfo, JERR_OUT_OF_MEMORY);
    }
    for (JDIMENSION row = 0; row < array.rows; ++row) {
      array.rowStarts[row] = array.blocks + std::size_t{row} * array.blocksPerRow;
    }
  }
}

JBLOCKARRAY JpegBlockArrays::Access(j_common_ptr cinfo, jvirt_barray_ptr handle,
                                    JDIMENSION startRow, JDIMENSION rows, boolean /*writable*/) {
  const Array& array = *reinterpret_cast<const Array*>(handle);
  // startRow is checked first so the subtraction cannot wrap: of 10 rows, asking for 3 from row 8
  // fails, as only 2 remain.
  if (array.blocks == nullptr || rows > array.maxAccess || startRow > array.rows ||
      rows > array.rows - startRow) {
    Fail(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  }
  return array.rowStarts + startRow;
}

void JpegBlockArrays::FreePool(j_common_ptr cinfo, int poolId) {
  // Block arrays last as long as the image pool; freeing another pool leaves them alone.
  if (poolId == JPOOL_IMAGE) {
    Of(cinfo).FreeAll();
  }
  Of(cinfo).libraryFreePool_(cinfo, poolId);
}

void JpegBlockArrays::SelfDestruct(j_common_ptr cinfo) {
  JpegBlockArrays& self = Of(cinfo);
  self.FreeAll();
  // Cleared before the library's part runs, so the decompressor keeps no pointer to this object.
  cinfo->client_data = nullptr;
  self.librarySelfDestruct_(cinfo);
}

void JpegBlockArrays::FreeAll() {
  for (int i = 0; i < count_; ++i) {
    if (arrays_[i].blocks != nullptr) {
      munmap(arrays_[i].blocks, arrays_[i].bytes);
    }
    std::free(arrays_[i].rowStarts);
    // Emptied entries and a zero count make a repeated call do nothing, as when the destructor
    // follows SelfDestruct.
    arrays_[i] = Array{};
  }
  count_ = 0;
}

}  // namespace orvalo
