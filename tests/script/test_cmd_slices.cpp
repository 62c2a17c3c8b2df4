// Slice commands: containers and rectangles made by scripts, their fields,
// the tree they form, sorting, screen positions and hit tests, and the
// rectangle settings; with the log lines of bad handles and values.
#include "slice_fixture.h"

namespace {

// Runs script bodies made of numbered commands, which leave their results in the globals, and
// checks those against the slice objects behind the handles and the lines logged. In a fresh
// set-up handles count up from 1 as slices are made or layers are looked up, and tests that name a
// handle by number depend on the order of commands in their script. A handle of 0 stands for no
// slice; reads given a bad handle log a line and give 0, and the script goes on. The two
// table-driven tests set up and tear down around each row, so no slices carry over.
class SliceCommandTest : public SliceScriptTest {};

// Each write command stores its value and the matching read gives it back.
TEST_F(SliceCommandTest, FieldsWrittenAndReadBack) {
  // One row per field: the command that writes it, the command that reads it, the value, and the
  // member that must hold it. A read of 0 means the row names no read command, so that field is
  // checked only on the slice itself.
  struct Field {
    int32_t write, read, value;
    int32_t Slice::*field;
  };
  const Field fields[] = {
      {350, 348, -17, &Slice::x},           {351, 349, 23, &Slice::y},           {372, 352, 140, &Slice::width},
      {373, 353, 90, &Slice::height},       {392, 393, 4, &Slice::paddingtop},   {394, 395, 5, &Slice::paddingleft},
      {396, 397, 6, &Slice::paddingbottom}, {398, 399, 7, &Slice::paddingright}, {406, 409, -3, &Slice::sorter},
      {354, 0, 2, &Slice::alignhoriz},      {355, 0, 1, &Slice::alignvert},      {356, 0, 2, &Slice::anchorhoriz},
      {357, 0, 1, &Slice::anchorvert},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.write);
    // Handles must start over for each row, because the checks below expect the new container to
    // be handle 1 every time.
    SetUp();
    std::string body =
        "(:= &g0 (cmd 364 10 10)) (cmd " + std::to_string(f.write) + " g0 " + std::to_string(f.value) + ")";
    // The second read uses handle 0 on purpose: g2 must come back as 0 and the log must name the
    // read command.
    if (f.read)
      body += " (:= &g1 (cmd " + std::to_string(f.read) + " g0)) (:= &g2 (cmd " + std::to_string(f.read) + " 0))";
    run_body(body);
    ASSERT_EQ(global[0], 1);
    EXPECT_EQ(slice_from_handle(1)->*f.field, f.value);
    if (f.read) {
      EXPECT_EQ(global[1], f.value);
      EXPECT_EQ(global[2], 0);
      EXPECT_TRUE(logged(std::string(script_command_name(f.read)) + ": invalid slice handle 0"));
    }
    TearDown();
  }
}

TEST_F(SliceCommandTest, ExtrasAndFill) {
  // Extras have the indices 0 to 2, so the writes to 3 and -1 must leave all three words alone.
  // Fill is switched on with 5 but reads back as 1: any nonzero value counts as on. The slice from
  // command 329 gets handle 2 and is of a kind that cannot fill its parent.
  run_body(
      "(:= &g0 (cmd 370 10 10 -1)) (cmd 411 g0 2 99) (cmd 411 g0 3 5) (cmd 411 g0 -1 5)"
      "(:= &g1 (cmd 410 g0 2)) (:= &g2 (cmd 410 g0 3))"
      "(cmd 400 g0 5) (:= &g3 (cmd 401 g0)) (cmd 372 g0 50) (cmd 400 g0 0) (:= &g4 (cmd 401 g0))"
      "(:= &g5 (cmd 329 0 0)) (cmd 400 g5 1)");
  const Slice* rect = slice_from_handle(1);
  EXPECT_EQ(rect->extra[0], 0);
  EXPECT_EQ(rect->extra[1], 0);
  EXPECT_EQ(rect->extra[2], 99);
  EXPECT_EQ(global[1], 99);
  EXPECT_EQ(global[2], 0) << "extras outside 0..2 do nothing";
  EXPECT_EQ(global[3], 1);
  EXPECT_TRUE(logged("set slice width: slice handle 1 cannot be resized while filling parent"));
  // The refused width of 50 leaves the 10 the rectangle was made with.
  EXPECT_EQ(rect->width, 10);
  EXPECT_EQ(global[4], 0) << "fill parent on a filling slice is allowed";
  EXPECT_TRUE(logged("fill parent: slice handle 2 is not resizeable"));
}

TEST_F(SliceCommandTest, MakingAndFreeing) {
  // The handles come out as script layer 1, rectangles 2 and 3, containers 4 and 5. Container 4
  // goes under rectangle 2 and 5 under 4, so freeing 4 takes 5 with it and leaves rectangle 2
  // without children.
  run_body(
      "(:= &g0 (cmd 360)) (:= &g1 (cmd 370 30 20 20)) (:= &g2 (cmd 374 g1)) (:= &g3 (cmd 370 5 5 4))"
      "(:= &g4 (cmd 374 g3)) (cmd 361 g0) (:= &g5 (cmd 362 g1)) (:= &g6 (cmd 364 1 2)) (cmd 365 g6 g1)"
      "(:= &g7 (cmd 364 3 3)) (cmd 365 g7 g6) (cmd 361 g6) (:= &g8 (cmd 369 g7)) (:= &g9 (cmd 360))");
  EXPECT_EQ(global[0], 1);
  EXPECT_TRUE(logged("free slice: cannot free Special slice 1"));
  EXPECT_EQ(scriptlayer->slicetype, SL_SPECIAL) << "the layer stays";
  // Asking for the script layer again gives the handle it already has, not a new one.
  EXPECT_EQ(global[9], 1);
  ASSERT_EQ(global[1], 2) << "a refused style still makes the rectangle";
  EXPECT_TRUE(logged("create rect: invalid style 20"));
  EXPECT_EQ(global[2], -1);
  EXPECT_EQ(slice_from_handle(2)->width, 30);
  EXPECT_EQ(global[4], 4);
  EXPECT_EQ(global[5], 0) << "no child";
  // Freeing a container frees its children and their handles.
  EXPECT_EQ(slice_from_handle(4), nullptr);
  EXPECT_EQ(slice_from_handle(5), nullptr);
  EXPECT_EQ(global[8], 0);
  EXPECT_TRUE(logged("slice is container: slice handle 5 has already been deleted"));
  EXPECT_EQ(children_of(slice_from_handle(2)), 0);
}

// The game's own layers, moved under a script's container, keep that
// container from being freed; the script's later slices still go into the
// script layer.
TEST_F(SliceCommandTest, FreeingRefusesAContainerHoldingTheGamesLayers) {
  struct Case {
    const char* what;
    int32_t moved;  // the global holding the layer moved under the container
  };
  const Case cases[] = {{"the script layer", 0}, {"a map layer", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The container g2 goes under g1, the layer before the script layer g0,
    // so that a layer may go under it; g4 is the layer after g0.
    run_body("(:= &g0 (cmd 360)) (:= &g1 (cmd 408 g0)) (:= &g4 (cmd 363 g0)) (:= &g2 (cmd 364 10 10))"
             " (cmd 365 g2 g1) (cmd 365 g" + std::to_string(c.moved) + " g2) (cmd 361 g2) (:= &g3 (cmd 364 5 5))");
    // The handles are taken from the globals because looking up the layers uses handles too, so
    // the container is not handle 1 here.
    Slice* container = slice_from_handle(global[2]);
    ASSERT_NE(container, nullptr);
    // The line names the container's handle, although it is the layer inside that makes the free
    // fail.
    EXPECT_TRUE(logged("free slice: cannot free Special slice " + std::to_string(global[2])));
    EXPECT_EQ(slice_from_handle(global[c.moved])->parent, container);
    // New slices go to the script layer wherever it now hangs, even inside the container that
    // could not be freed.
    EXPECT_EQ(slice_from_handle(global[3])->parent, scriptlayer);
    EXPECT_EQ(scriptlayer->slicetype, SL_SPECIAL);
    TearDown();
  }
}

TEST_F(SliceCommandTest, TreeNavigationAndParentage) {
  // Slice 1 gets the children 2, 3, 4 in that order. Sending 4 to the back makes it the first
  // child (4, 2, 3), and bringing it to the front makes it the last again (2, 3, 4). Slice 5 is
  // then the only child of 2.
  run_body(
      "(:= &g0 (cmd 364 0 0)) (:= &g1 (cmd 364 0 0)) (:= &g2 (cmd 364 0 0)) (:= &g3 (cmd 364 0 0))"
      "(cmd 365 g1 g0) (cmd 365 g2 g0) (cmd 365 g3 g0)"
      "(:= &g4 (cmd 362 g0)) (:= &g5 (cmd 404 g0)) (:= &g6 (cmd 363 g1)) (:= &g7 (cmd 408 g1))"
      "(cmd 365 g0 g2) (:= &g8 (cmd 366 g0 g2)) (:= &g9 (cmd 366 g2 g3))"
      "(cmd 403 g3) (:= &g10 (cmd 362 g0)) (cmd 402 g3) (:= &g11 (cmd 404 g0))"
      "(:= &g12 (cmd 364 0 0)) (cmd 365 g12 g1) (cmd 403 g12) (:= &g13 (cmd 362 g1)) (:= &g14 (cmd 365 g1 99))");
  EXPECT_EQ(global[4], 2);
  EXPECT_EQ(global[5], 4);
  EXPECT_EQ(global[6], 3);
  EXPECT_EQ(global[7], 0) << "no previous sibling";
  EXPECT_TRUE(logged("set parent: cannot make slice 1 a child of its own child 3"));
  EXPECT_EQ(slice_from_handle(1)->parent, scriptlayer) << "the tree is unchanged";
  // Command 366 tells whether two slices share a parent: 1 lies in the script layer and 3 under 1,
  // while 3 and 4 both lie under 1.
  EXPECT_EQ(global[8], 0);
  EXPECT_EQ(global[9], 1);
  EXPECT_EQ(global[10], 4) << "slice to back";
  EXPECT_EQ(global[11], 4) << "slice to front";
  EXPECT_EQ(global[13], 5) << "an only child stays";
  EXPECT_EQ(children_of(slice_from_handle(2)), 1);
  EXPECT_TRUE(logged("set parent: invalid slice handle 99"));
}

TEST_F(SliceCommandTest, SortingChildren) {
  // Children 2..5 with sort orders 3, 1, 3, 0 and y 9, 5, 2, 5.
  run_body(
      "(:= &g0 (cmd 364 0 0))"
      "(:= &g1 (cmd 364 0 0)) (cmd 365 g1 g0) (cmd 406 g1 3) (cmd 351 g1 9)"
      "(:= &g2 (cmd 364 0 0)) (cmd 365 g2 g0) (cmd 406 g2 1) (cmd 351 g2 5)"
      "(:= &g3 (cmd 364 0 0)) (cmd 365 g3 g0) (cmd 406 g3 3) (cmd 351 g3 2)"
      "(:= &g4 (cmd 364 0 0)) (cmd 365 g4 g0) (cmd 406 g4 0) (cmd 351 g4 5)"
      "(cmd 405 g0) (:= &g5 (cmd 362 g0)) (:= &g6 (cmd 363 g5)) (:= &g7 (cmd 363 g6)) (:= &g8 (cmd 363 g7))"
      "(cmd 407 g0 1) (:= &g9 (cmd 362 g0)) (:= &g10 (cmd 363 g9)) (:= &g11 (cmd 363 g10)) (:= &g12 (cmd 363 g11))"
      "(:= &g13 (cmd 409 g2))");
  // The y values 2, 5, 5, 9 belong to 4, 3, 5, 2; slices 3 and 5 tie and keep the order in which
  // they were added.
  EXPECT_EQ((std::vector<int32_t>{global[5], global[6], global[7], global[8]}), (std::vector<int32_t>{4, 3, 5, 2}))
      << "by y, equal keys in their order";
  // Slices 2 and 4 tie at sort order 3. The sort starts from the order by y, where 4 comes before
  // 2, so 4 stays ahead although 2 was made first.
  EXPECT_EQ((std::vector<int32_t>{global[9], global[10], global[11], global[12]}), (std::vector<int32_t>{5, 3, 4, 2}))
      << "by sort order, stable";
  EXPECT_EQ(global[13], 0) << "wipe clears the sort orders";
}

TEST_F(SliceCommandTest, ScreenPositionsAndHitTests) {
  // The first slice is 50 by 40 at 100, 60, anchored at its centre and bottom: left is 100 - 25 =
  // 75 and top is 60 - 40 = 20. The second covers 10 to 20 both ways, so x 15 hits it, x 25 misses
  // it, and the two slices are apart until command 387 moves the second into the first.
  run_body(
      "(:= &g0 (cmd 364 50 40)) (cmd 350 g0 100) (cmd 351 g0 60) (cmd 356 g0 1) (cmd 357 g0 2)"
      "(:= &g1 (cmd 367 g0)) (:= &g2 (cmd 368 g0))"
      "(:= &g3 (cmd 364 10 10)) (cmd 350 g3 10) (cmd 351 g3 10)"
      "(:= &g4 (cmd 384 g3 15 15)) (:= &g5 (cmd 384 g3 25 15))"
      "(:= &g6 (cmd 385 g0 g3)) (:= &g7 (cmd 386 g0 g3))"
      "(cmd 387 g3 g0) (:= &g8 (cmd 386 g0 g3)) (:= &g9 (cmd 385 g0 g3))");
  // Placed by its anchor point: the top-left corner lies at 75, 20.
  EXPECT_EQ(slice_from_handle(1)->screenx, 75);
  EXPECT_EQ(slice_from_handle(1)->screeny, 20);
  EXPECT_EQ(global[1], 100) << "screen x of the centre anchor";
  EXPECT_EQ(global[2], 60) << "screen y of the bottom anchor";
  EXPECT_EQ(global[4], 1);
  EXPECT_EQ(global[5], 0);
  EXPECT_EQ(global[6], 0);
  EXPECT_EQ(global[7], 0);
  EXPECT_EQ(global[8], 1) << "clamp slice moved it inside";
  EXPECT_EQ(global[9], 1);
}

TEST_F(SliceCommandTest, RectangleSettings) {
  // Setting style 6 may change the colours, so g10 keeps the foreground colour read right after
  // it, for comparison once the bad values have been refused.
  run_body(
      "(:= &g0 (cmd 370 10 10 2)) (cmd 377 g0 40) (:= &g1 (cmd 374 g0)) (:= &g2 (cmd 376 g0))"
      "(cmd 379 g0 41) (cmd 381 g0 3) (cmd 383 g0 1) (:= &g3 (cmd 378 g0)) (:= &g4 (cmd 380 g0))"
      "(:= &g5 (cmd 382 g0)) (cmd 375 g0 6) (:= &g6 (cmd 374 g0)) (:= &g10 (cmd 376 g0))"
      "(cmd 377 g0 256) (cmd 379 g0 -1) (cmd 381 g0 15) (cmd 375 g0 -2) (:= &g7 (cmd 376 g0))"
      "(:= &g8 (cmd 364 1 1)) (:= &g9 (cmd 374 g8)) (cmd 377 g8 5)");
  EXPECT_EQ(global[1], -1) << "a colour change cancels the style";
  EXPECT_EQ(global[2], 40);
  EXPECT_EQ(global[3], 41);
  EXPECT_EQ(global[4], 3);
  EXPECT_NE(global[5], 0);
  EXPECT_EQ(global[6], 6);
  for (const char* line : {"set rect fgcol: invalid fgcol 256", "set rect bgcol: invalid bgcol -1",
                           "set rect border: invalid border 15", "set rect style: invalid style -2"})
    EXPECT_TRUE(logged(line)) << line;
  EXPECT_EQ(global[7], global[10]) << "refused values change nothing";
  // Reading a style from a container gives 0, which differs from the -1 of a rectangle without a
  // style.
  EXPECT_EQ(global[9], 0);
  EXPECT_TRUE(logged("get rect style: slice handle 2 is not a rect"));
  EXPECT_TRUE(logged("change_rect_plotslice: Container is not a rect"));
}

}  // namespace
