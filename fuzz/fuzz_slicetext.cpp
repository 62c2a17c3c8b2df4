// The slice tree text reader on arbitrary bytes: the input is read as a slice
// file into a fresh slice, the tree is drawn, written back out and freed.
// Nothing may crash, hang or leak, whatever the nesting, keys or values.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/video.h"
#include "fuzz/fuzz_support.h"
#include "slices/slicefile.h"
#include "slices/slices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once: the quiet debug log, and the name the input is read under.
  static const std::string inputname = (fuzzsupport::workfolder() / "input.slice").string();
  static VideoPage page;
  static bool pageset = false;
  if (!pageset) {
    pagetable[1] = &page;  // a page to draw on without starting the engine
    pageset = true;
  }

  SliceFileWrite file;
  Slice* sl = NewPlainSlice(nullptr);
  // The input is read from memory, as the reader holds a file it opened.
  OpenSliceTextRead(file, std::string_view(reinterpret_cast<const char*>(data), size), inputname);
  LoadSlice(file, sl, false);
  CloseSliceFileRead(file);
  RenderSliceTree(sl, 1);
  RecalcSliceScreenPos(FinalChildSlice(sl));
  // The writer's bytes are not looked at: they go where no file grows. The
  // writer is kept, so its buffer is made once.
  static SliceFileWrite out;
  if (BeginSliceFile(out, "/dev/null")) {
    WriteSliceBlock(out, sl);
    EndSliceFile(out);
  }
  DestroySlice(sl);
  return 0;
}
