// The game's own slice tree: a Root slice with five layers, the second of
// which holds every slice that scripts make.
#include "slices/slices.h"

Slice* rootslice = nullptr;
Slice* layer1slice = nullptr;
Slice* scriptlayer = nullptr;

namespace {
constexpr int GAME_LAYERS = 5;
}

void SliceModuleStart() {
  Slice* screen = ScreenSlice();
  screen->screenx = 0;
  screen->screeny = 0;
  screen->width = 320;
  screen->height = 200;
  // Whoever destroys the root or a layer, these never point at a freed slice.
  watch_slice_reference(&rootslice);
  watch_slice_reference(&layer1slice);
  watch_slice_reference(&scriptlayer);
}

void BuildGameSliceLayers() {
  SliceModuleStart();
  FreeGameSliceLayers();
  rootslice = NewSliceByType(SL_ROOT, nullptr);
  Slice* layers[GAME_LAYERS];
  for (Slice*& layer : layers) layer = NewPlainSlice(rootslice);
  layer1slice = layers[0];
  scriptlayer = layers[1];
  scriptlayer->fill = -1;
  RecalcSliceScreenPos(scriptlayer);
}

void FreeGameSliceLayers() {
  if (rootslice) DestroySlice(rootslice);
  layer1slice = nullptr;
  scriptlayer = nullptr;
}

void render_game_slices(int32_t page) {
  RenderSliceTree(scriptlayer, page);
  RenderSliceTree(rootslice, page);
}
