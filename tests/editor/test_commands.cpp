// Edit commands on hand-made slices, and the undo history.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>

#include "editor/commandhistory.h"
#include "editor/editcommands.h"

namespace {

// Runs the edit commands directly on small in-memory slices, a list of columns with one buffer of
// rows each, so no engine, file or display takes part. A typical test fills magnitudes and phases
// with values that tell their column and row, sets a selection as fractions, applies a command and
// compares the result with a copy taken beforehand. For ApplySlice the selection's y range picks
// the rows, while the margin argument keeps that many columns at each side out of the edit. Undo
// needs an earlier ApplySlice, and a paste needs an earlier Copy. The last test covers the
// history, which shares ownership of a limited number of commands.
const int kRows = 64;

// columns x kRows, value 1000 * column + row (+ 0.5 for phases).
void MakeSlice(int columns, SliceLines* magns, SliceLines* phases) {
  // The columns start as empty buffers and get their rows one by one below, so each owns its own
  // storage. With fewer than 1000 rows no two cells of a slice are equal: column 3, row 5 holds
  // 3005, its phase 3005.5. These values are exact in a double, which lets the tests compare
  // without a tolerance.
  magns->assign(columns, BASE_TypedBuf<double>());
  phases->assign(columns, BASE_TypedBuf<double>());
  for (int c = 0; c < columns; c++) {
    EXPECT_TRUE((*magns)[c].Resize(kRows));
    EXPECT_TRUE((*phases)[c].Resize(kRows));
    for (int r = 0; r < kRows; r++) {
      (*magns)[c].Get()[r] = 1000.0 * c + r;
      (*phases)[c].Get()[r] = 1000.0 * c + r + 0.5;
    }
  }
}

// Compares exactly. The row count comes from a's columns alone, so b's columns must be at least as
// tall.
bool Same(const SliceLines& a, const SliceLines& b) {
  if (a.size() != b.size()) return false;
  for (size_t c = 0; c < a.size(); c++)
    for (int r = 0; r < a[c].GetSize(); r++)
      if (a[c].Get()[r] != b[c].Get()[r]) return false;
  return true;
}

// Holds a factory rather than a command, because a command keeps its selection and undo data; each
// test round starts with a new one.
struct Kind {
  const char* name;
  std::function<std::shared_ptr<Command>()> make;
};

// Pasting is not in this table: it needs a Copy first and writes phases as well, which the
// magnitudes-only check would reject.
const Kind kKinds[] = {
    {"cut", [] { return std::make_shared<CutCommand>(); }},
    {"gain", [] { return std::make_shared<GainCommand>(2.0); }},
    {"replace", [] { return std::make_shared<ReplaceCommand>(true, true); }},
};

}  // namespace

TEST(Commands, EachKindEditsOnlyTheBandOfTheInnerColumnsAndUndoes) {
  for (const Kind& kind : kKinds) {
    SliceLines magns, phases, m0, p0;
    MakeSlice(100, &magns, &phases);
    m0 = magns;
    p0 = phases;
    std::shared_ptr<Command> cmd = kind.make();
    cmd->SetSelection(0.1, 0.25, 0.2, 0.5, false);
    cmd->ApplySlice(&magns, &phases, 8);
    EXPECT_TRUE(Same(phases, p0)) << kind.name;  // magnitudes only
    for (int c = 0; c < 100; c++)
      for (int r = 0; r < kRows; r++) {
        // With 100 columns and a margin of 8, columns 8 to 91 are open to the edit. The band
        // starts at row 0.25 * 64 = 16.
        bool inside = c >= 8 && c < 92 && r >= 16 && r < 48;
        if (!inside) {
          ASSERT_EQ(magns[c].Get()[r], m0[c].Get()[r]) << kind.name << c << " " << r;
        }
      }
    EXPECT_FALSE(Same(magns, m0)) << kind.name;
    // Undo on a slice read again from the same stretch.
    SliceLines again = magns, againPhases = phases;
    // The slice passed in still holds the edited values, so equality with m0 shows that the
    // command itself kept the old ones.
    cmd->Undo(&again, &againPhases);
    EXPECT_TRUE(Same(again, m0)) << kind.name;
  }
}

TEST(Commands, BandsThatRoundToNothingOrReachPastTheEdgesAreSafe) {
  for (const Kind& kind : kKinds) {
    SliceLines magns, phases, m0;
    MakeSlice(30, &magns, &phases);
    m0 = magns;
    std::shared_ptr<Command> cmd = kind.make();
    // 0.5 * 64 = 32 and 0.505 * 64 = 32.32 both round to row 32, which leaves an empty band.
    cmd->SetSelection(0, 0.5, 1, 0.505, false);  // under one row
    cmd->ApplySlice(&magns, &phases, 8);
    EXPECT_TRUE(Same(magns, m0)) << kind.name;
    // The y range is clamped when the selection is set, so GetSelection already returns 0 and 1.
    cmd->SetSelection(0, -3.0, 1, 7.0, false);
    double x0, y0, x1, y1;
    cmd->GetSelection(&x0, &y0, &x1, &y1, false);
    EXPECT_EQ(y0, 0.0);
    EXPECT_EQ(y1, 1.0);
    cmd->ApplySlice(&magns, &phases, 8);  // every row, none past them
    // The band now covers the last row too, yet the 8 margin columns must keep it.
    for (int c = 0; c < 8; c++) EXPECT_EQ(magns[c].Get()[kRows - 1], m0[c].Get()[kRows - 1]);
  }
}

// A slice whose columns times rows pass the largest buffer: the flat copies
// are refused (and nothing is edited) rather than sized by a count that
// wrapped round to a small one and written far past it.
TEST(Commands, SlicesTooLargeForAFlatBufferAreRefused) {
  const int columns = 65537, rows = 65536;  // columns * rows wraps to 65536 in 32 bits
  SliceLines magns(columns), phases(columns);
  for (SliceLines* lines : {&magns, &phases}) {
    // Only column 0 gets rows. The others stay empty, so the slice has a huge nominal size but
    // takes about 512 KB of samples.
    ASSERT_TRUE((*lines)[0].Resize(rows));
    for (int r = 0; r < rows; r++) (*lines)[0].Get()[r] = r;
  }
  CutCommand cut;
  cut.SetSelection(0.0, 0.0, 1.0, 1.0, false);
  struct Copy {
    const char* what;
    std::function<void(BASE_TypedBuf<double>*)> take;
  };
  const Copy copies[] = {
      {"whole slice", [&](BASE_TypedBuf<double>* b) { EXPECT_FALSE(Command::DataToBuf(magns, b)); }},
      {"band", [&](BASE_TypedBuf<double>* b) { cut.GetSelectedDataY(magns, b); }},
      {"rectangle", [&](BASE_TypedBuf<double>* b) { cut.GetSelectedData(magns, b); }},
  };
  for (const Copy& copy : copies) {
    BASE_TypedBuf<double> buf;
    copy.take(&buf);
    // Only DataToBuf has its answer checked here; for the other two copies the empty buffer is the
    // sign of refusal.
    EXPECT_EQ(buf.GetSize(), 0) << copy.what;
  }
  cut.ApplySlice(&magns, &phases, 0);
  // A cut over the full band with no margin would have changed this value, so finding 65535 shows
  // that the edit was refused as well.
  EXPECT_EQ(magns[0].Get()[rows - 1], rows - 1);
}

// Columns that would not lie inside the band (before it, past its end, or
// at a first column so large that the end wraps round) are neither read nor
// written.
TEST(Commands, ColumnsOutsideTheBandAreLeftAlone) {
  SliceLines magns, phases;
  MakeSlice(2, &magns, &phases);
  SliceLines m0 = magns;
  CutCommand cmd;
  cmd.SetSelection(0, 0.0, 1, 1.0, false);
  const int total = 4;
  // Two columns must fit into a band of 4. At 3 the end would be 5, and the whole copy is refused
  // even though its first column alone would fit. For the last two, first + 2 exceeds INT_MAX.
  const int firsts[] = {-1, 3, INT_MAX - 1, INT_MAX};
  for (int first : firsts) {
    BASE_TypedBuf<double> band;
    ASSERT_TRUE(band.Resize(kRows * total));
    // The band is filled with a marker: a read into it lowers the count of sevens, and a write
    // from it would put sevens into magns.
    std::fill(band.Get(), band.Get() + band.GetSize(), 7.0);
    cmd.GetSelectedColumns(magns, &band, first, total);
    EXPECT_EQ(std::count(band.Get(), band.Get() + band.GetSize(), 7.0), band.GetSize()) << first;
    cmd.ReplaceSelectedColumns(&magns, band, first, total);
    EXPECT_TRUE(Same(magns, m0)) << first;
  }
}

TEST(Commands, GainOfOneKeepsAndGainOfZeroCuts) {
  SliceLines m1, p1, m2, p2;
  MakeSlice(40, &m1, &p1);
  MakeSlice(40, &m2, &p2);
  SliceLines m0 = m1;
  GainCommand one(1.0), zero(0.0);
  CutCommand cut;
  one.SetSelection(0, 0.1, 1, 0.9, false);
  zero.SetSelection(0, 0.1, 1, 0.9, false);
  cut.SetSelection(0, 0.1, 1, 0.9, false);
  one.ApplySlice(&m1, &p1, 8);
  EXPECT_TRUE(Same(m1, m0));
  // m1 can be used again here because the gain of 1 left it equal to m0, and so to m2.
  zero.ApplySlice(&m1, &p1, 8);
  cut.ApplySlice(&m2, &p2, 8);
  EXPECT_TRUE(Same(m1, m2));
}

TEST(Commands, LogarithmicSelectionsRoundTrip) {
  CutCommand cmd;
  cmd.SetSelection(0.1, 0.3, 0.2, 0.8, true);
  double x0, y0, x1, y1;
  cmd.GetSelection(&x0, &y0, &x1, &y1, false);
  // The flag concerns the y axis. A logarithmic 0.3 is held as about 0.058 on the linear scale,
  // and asking with true converts it back.
  EXPECT_NEAR(y0, (std::exp(3.5 * 0.3) - 1) / (std::exp(3.5) - 1), 1e-12);
  cmd.GetSelection(&x0, &y0, &x1, &y1, true);
  EXPECT_NEAR(y0, 0.3, 1e-12);
  EXPECT_NEAR(y1, 0.8, 1e-12);
}

TEST(Commands, PasteCarriesTheCopiedBandToTheNewTimeOnly) {
  SliceLines magns, phases;
  MakeSlice(40, &magns, &phases);
  CopyPasteCommand copy;
  copy.SetSelection(0.1, 0.2, 0.3, 0.4, false);
  copy.Copy(magns, phases, 8);
  // 40 columns less a margin of 8 at each side.
  EXPECT_EQ(copy.GetCopiedColumns(), 24);
  EXPECT_EQ(copy.GetOffsetXLines(), 8);

  // Undo before any paste restores nothing.
  SliceLines target, targetPhases;
  MakeSlice(40, &target, &targetPhases);
  for (auto& col : target) col.Get()[0] = -1;
  SliceLines untouched = target;
  copy.Undo(&target, &targetPhases);
  EXPECT_TRUE(Same(target, untouched));

  copy.SetSelection(0.6, 0.6, 0.9, 0.9, false);
  // Must follow SetSelection: the new selection gives only the start, 0.6. The width of 0.2 and
  // the band 0.2 to 0.4 come from the copy, hence an end at 0.8.
  copy.ComputePastedSelection();
  double pasted[4];
  copy.GetPastedSelection(pasted, false);
  EXPECT_DOUBLE_EQ(pasted[0], 0.6);
  EXPECT_DOUBLE_EQ(pasted[1], 0.2);
  EXPECT_DOUBLE_EQ(pasted[2], 0.8);
  EXPECT_DOUBLE_EQ(pasted[3], 0.4);
  // Shift the source by one column: pasted values are those of the copy.
  SliceLines shifted = magns;
  // Raises each magnitude by 0.25, so that pasted cells, which hold the copied values, differ from
  // those left alone.
  for (auto& col : shifted)
    for (int r = 0; r < kRows; r++) col.Get()[r] += 0.25;
  SliceLines shiftedPhases = phases;
  copy.ApplySlice(&shifted, &shiftedPhases, 8);
  EXPECT_TRUE(copy.IsPasteDone());
  for (int c = 0; c < 40; c++)
    for (int r = 0; r < kRows; r++) {
      // 0.2 * 64 = 12.8 rounds to 13 and 0.4 * 64 = 25.6 to 26, the end being exclusive.
      bool band = c >= 8 && c < 32 && r >= 13 && r < 26;  // rows of 0.2 .. 0.4
      double want = band ? magns[c].Get()[r] : magns[c].Get()[r] + 0.25;
      ASSERT_EQ(shifted[c].Get()[r], want) << c << " " << r;
      if (band) {
        ASSERT_EQ(shiftedPhases[c].Get()[r], phases[c].Get()[r]);
      }
    }
  // A copy of the command takes over the copied columns but not the state of having been pasted.
  CopyPasteCommand fresh(copy);
  EXPECT_FALSE(fresh.IsPasteDone());
  EXPECT_EQ(fresh.GetCopiedColumns(), 24);

  // Into a slice of another width the paste writes nothing.
  SliceLines narrow, narrowPhases;
  MakeSlice(30, &narrow, &narrowPhases);
  SliceLines narrow0 = narrow;
  fresh.SetSelection(0.5, 0, 0.6, 1, false);
  // 30 columns less the margins leave 14, which does not match the 24 copied.
  fresh.ApplySlice(&narrow, &narrowPhases, 8);
  EXPECT_TRUE(Same(narrow, narrow0));
}

TEST(Commands, PasteIntoADocumentOfAnotherLengthKeepsTheDuration) {
  SliceLines magns, phases;
  MakeSlice(40, &magns, &phases);
  CopyPasteCommand copy;
  copy.SetSelection(0.1, 0.2, 0.3, 0.4, false);
  copy.Copy(magns, phases, 8);
  // This is the length of the copied block, not of its document: 1000 samples in a document of
  // 10000 make a width of 0.1, whatever fraction was copied.
  copy.SetCopiedSamples(1000.0);
  copy.SetSelection(0.5, 0, 0.5, 1, false);
  copy.ComputePastedSelection(10000.0);
  double pasted[4];
  copy.GetPastedSelection(pasted, false);
  EXPECT_DOUBLE_EQ(pasted[2] - pasted[0], 0.1);
}

TEST(Commands, ARectangleOverTimeAndFrequencyRoundTrips) {
  struct Case {
    double x0, x1;
    int colStart, colEnd;
  } cases[] = {
      {0.2, 0.5, 2, 5},    // inside the slice
      {0.8, 1.3, 8, 13},   // reaches past its end: columns 10..12 read 0
      {-0.2, 0.1, -2, 1},  // starts before it: columns -2, -1 read 0
  };
  for (const Case& k : cases) {
    SliceLines magns, phases;
    MakeSlice(10, &magns, &phases);
    const SliceLines m0 = magns;
    CutCommand cmd;
    cmd.SetSelection(k.x0, 0.25, k.x1, 0.5, false);
    int c0, r0, c1, r1;
    // Unlike y, the x range is not clamped, so bounds may be negative or lie past the last column.
    ASSERT_TRUE(cmd.GetDataBounds(magns, &c0, &r0, &c1, &r1));
    EXPECT_EQ(c0, k.colStart);
    EXPECT_EQ(c1, k.colEnd);
    EXPECT_EQ(r0, 16);
    EXPECT_EQ(r1, 32);
    const int w = k.colEnd - k.colStart;
    BASE_TypedBuf<double> rect;
    cmd.GetSelectedData(magns, &rect);
    ASSERT_EQ(rect.GetSize(), w * 16);
    for (int r = 16; r < 32; r++)
      for (int c = k.colStart; c < k.colEnd; c++) {
        double want = c >= 0 && c < 10 ? 1000.0 * c + r : 0.0;
        // The rectangle is stored row by row, w values each. In the first case w is 3, so column 3
        // of row 17 is at 1 * 3 + 3 - 2 = 4.
        ASSERT_EQ(rect.Get()[(r - 16) * w + c - k.colStart], want) << c << " " << r;
      }
    // Negative values cannot be mistaken for the slice's own. Those belonging to columns outside
    // the slice are dropped on the way back.
    for (int i = 0; i < rect.GetSize(); i++) rect.Get()[i] = -1.0 - i;
    cmd.ReplaceSelectedData(&magns, rect);
    for (int c = 0; c < 10; c++)
      for (int r = 0; r < kRows; r++) {
        bool inside = c >= k.colStart && c < k.colEnd && r >= 16 && r < 32;
        double want = inside ? -1.0 - ((r - 16) * w + c - k.colStart) : m0[c].Get()[r];
        ASSERT_EQ(magns[c].Get()[r], want) << c << " " << r;
      }
    // A buffer of another size writes nothing.
    SliceLines before = magns;
    EXPECT_TRUE(rect.Resize(rect.GetSize() + 1));
    cmd.ReplaceSelectedData(&magns, rect);
    EXPECT_TRUE(Same(magns, before));
  }
}

TEST(CommandHistoryTest, KeepsTheNewestAndSharesCommands) {
  CommandHistory history(20);
  // A weak pointer does not keep the command alive, so it expires once the history drops its
  // oldest entry. The shared one outlives its removal.
  std::weak_ptr<Command> first;
  std::shared_ptr<Command> second;
  for (int i = 0; i < 21; i++) {
    auto cmd = std::make_shared<CutCommand>();
    cmd->SetSelection(i, 0, i + 1, 1, false);
    if (i == 0) first = cmd;
    if (i == 1) second = cmd;
    history.AddCommand(cmd);
  }
  EXPECT_EQ(history.GetSize(), 20);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(history.GetLastCommand(), history.GetLastCommand());
  double x0, y0, x1, y1;
  history.GetLastCommand()->GetSelection(&x0, &y0, &x1, &y1, false);
  EXPECT_EQ(x0, 20.0);

  SliceLines m, p;
  // Each undo removes a command and returns it, even with empty slices and commands never applied.
  // The returned pointer is released at once, leaving the test as the only owner of second.
  for (int i = 0; i < 20; i++) EXPECT_NE(history.UndoLastCommand(&m, &p), nullptr);
  EXPECT_EQ(history.UndoLastCommand(&m, &p), nullptr);
  EXPECT_EQ(history.GetLastCommand(), nullptr);
  // A command the history let go of lives on where else it is held.
  EXPECT_EQ(second.use_count(), 1);
}
