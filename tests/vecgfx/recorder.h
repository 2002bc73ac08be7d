// A renderer for the tests: records every call the vector context makes,
// copying paints, paths and vertices, and keeps the pixels of its images.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vecgfx/vx.h"

struct RecordedPath {
  int count;
  int closed;
  int winding;
  int convex;
  int nbevel;
  std::vector<VXvertex> fill;
  std::vector<VXvertex> stroke;
};

struct RecordedCall {
  enum Kind { Fill, Stroke, Triangles } kind;
  VXpaint paint;
  VXcompositeOperationState op;
  VXscissor scissor;
  float fringe = 0;
  float strokeWidth = 0;
  float bounds[4] = {0, 0, 0, 0};
  int colormap = 0;
  std::vector<RecordedPath> paths;
  std::vector<VXvertex> verts;  // triangle lists
};

struct RecordedImage {
  int type, w, h, flags;
  std::vector<unsigned char> pixels;
  int updates = 0;
};

class Recorder {
 public:
  // A context over this recorder; null when creation fails.
  VXcontext* create(int edgeAntiAlias = 1);

  std::vector<RecordedCall> calls;
  std::vector<std::string> log;  // callback names in call order
  std::map<int, RecordedImage> images;
  std::vector<int> deletedImages;
  int viewport[2] = {0, 0};
  float viewportRatio = 0;
  int nextImage = 1;
  bool failCreate = false;
  bool failTextures = false;
  bool deleted = false;

  // Calls of one kind, in order.
  std::vector<const RecordedCall*> of(RecordedCall::Kind kind) const;
  int count(const std::string& name) const;
};
