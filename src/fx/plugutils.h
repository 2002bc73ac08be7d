// Plug-in input and output buffer operations used by a plug-in's processing
// call once per sub-block (audio thread, under the plug-in mutex): turning
// the host's channel pointers into channel sets of sample buffers and back.
// The host's pointer arrays have at least two entries; a buffer's size is
// its sample count. Beside them: the latency and parameter helpers that need
// the plug-in (main thread), and a raster colour swap.
#pragma once

#include <vector>

#include "base/heapbuf.h"

class IFxBase;
class PIX_MemBitmap;

class PlugUtils {
 public:
  // Channels 0 and 1: input copied to output where both pointers are set.
  static void BypassPlug(double** inputs, double** outputs, int nFrames);

  // Appends copies of nFrames samples of the connected main inputs (at most
  // two) to in and of the connected outputs (at most two) to out. When only
  // one buffer was taken, the caller's second pointer is cleared. scIn is
  // left as it is.
  static void GetPlugIOBuffers(IFxBase* plug, double** inputs, double** outputs, int nFrames,
                               std::vector<BASE_TypedBuf<double>>* in, std::vector<BASE_TypedBuf<double>>* scIn,
                               std::vector<BASE_TypedBuf<double>>* out);

  // True only when both sets hold buffers and their first (and, when both
  // hold more than one, their second) buffers are silent.
  static bool PlugIOAllZero(const std::vector<BASE_TypedBuf<double>>& in,
                            const std::vector<BASE_TypedBuf<double>>& out);

  // Buffer i of out to outputs[i] where the pointer is set and the buffer
  // holds exactly nFrames samples.
  static void PlugCopyOutputs(const std::vector<BASE_TypedBuf<double>>& out, double** outputs, int nFrames);

  // Pointer form: in[k] = inputs[k] for connected main inputs (else null),
  // scIn cleared, out[k] = outputs[k] for connected outputs (else null).
  static void GetPlugIOBuffers(IFxBase* plug, double** inputs, double** outputs, double* in[2], double* scIn[2],
                               double* out[2]);
  // Channel ch's pointers: out = outputs[ch] (false, both null, when unset),
  // in = inputs[ch] or inputs[0]; true when in is set.
  static bool GetIOBuffers(int ch, double** inputs, double** outputs, double** in, double** out);
  // The same over channel sets: out[ch] and in[ch] (in[0] when in holds no
  // channel ch); false when ch has no output or the input is empty or missing.
  static bool GetIOBuffers(int ch, std::vector<BASE_TypedBuf<double>>& in, std::vector<BASE_TypedBuf<double>>& out,
                           double** inCh, double** outCh);
  static bool GetIOBuffers(int ch, std::vector<BASE_TypedBuf<double>>& in, std::vector<BASE_TypedBuf<double>>& out,
                           BASE_TypedBuf<double>** inCh, BASE_TypedBuf<double>** outCh);
  // Pointer form: channel 0's input and output are set and silent, and so
  // is channel 1 where both its pointers are set.
  static bool PlugIOAllZero(double** inputs, double** outputs, int nFrames);

  // max(1, round(sampleRate / 44100)) at the plug-in's sample rate.
  static int GetBufferSizeCoeff(IFxBase* plug, int bufferSize);
  // Latency of a frame of nativeBufferSize samples (at 44100 Hz) scaled to
  // sampleRate in whole blocks of the plug-in (nativeLatency is not used).
  static int PlugComputeLatency(IFxBase* plug, int nativeBufferSize, int nativeLatency, double sampleRate);
  // Sets the plug-in's latency: nativeLatency at 44100 Hz, else as above.
  static void PlugUpdateLatency(IFxBase* plug, int nativeBufferSize, int nativeLatency, double sampleRate);
  // Announces parameter index as if the user had moved it (GUI and host).
  static void TouchPlugParam(IFxBase* plug, int index);

  // Exchanges the red and blue bytes of every pixel.
  static void SwapColors(PIX_MemBitmap* bitmap);
};
