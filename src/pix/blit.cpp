#include "pix/blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "base/cpu.h"
#include "pix/combine.h"

using namespace pix_detail;

namespace {

typedef std::int64_t i64;
typedef std::uint64_t u64;

// Source rows as the pixel loops see them: row 0 of the clip box and its size.
struct Src {
  const PIX_pixel* row0;
  std::ptrdiff_t step;
  int clipw, cliph;
};

// Blue and red (or green and alpha) of a pixel in two 32-bit lanes, so that one
// 64-bit multiply weighs two channels exactly.
inline u64 laneBR(PIX_pixel p) { return (p & 0xFF) | ((u64)(p & 0xFF0000) << 16); }
inline u64 laneGA(PIX_pixel p) { return ((p >> 8) & 0xFF) | ((u64)(p >> 24) << 32); }
inline PIX_pixel fromLanes(u64 br, u64 ga) {
  br >>= 16;
  ga >>= 16;
  return (PIX_pixel)(br & 0xFF) | ((PIX_pixel)(ga & 0xFF) << 8) | ((PIX_pixel)((br >> 32) & 0xFF) << 16) |
         ((PIX_pixel)((ga >> 32) & 0xFF) << 24);
}

// Each channel (a * (65536 - f) + b * f) / 65536, f in 0..65535.
__attribute__((always_inline)) inline PIX_pixel lerp2(PIX_pixel a, PIX_pixel b, unsigned f) {
  unsigned g = 65536 - f;
  return fromLanes(laneBR(a) * g + laneBR(b) * f, laneGA(a) * g + laneGA(b) * f);
}

// Bilinear blend of (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1) at the
// fractions fx, fy (16 bits each); the weights sum to 65536. p0 points at
// (x, y) and p1 at (x, y + 1).
__attribute__((always_inline)) inline PIX_pixel lerp4(const PIX_pixel* p0, const PIX_pixel* p1, unsigned fx,
                                                      unsigned fy) {
  unsigned w11 = (fx * fy) >> 16;
  unsigned w01 = fx - w11;
  unsigned w10 = fy - w11;
  unsigned w00 = 65536 - fx - fy + w11;
  if (w00 == 65536) return p0[0];  // both fractions 0
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)p0), zero);
  __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)p1), zero);
  __m128i w = _mm_cvtsi64_si128((long long)(w00 | (u64)w01 << 16 | (u64)w10 << 32 | (u64)w11 << 48));
  w = _mm_unpacklo_epi16(w, w);
  __m128i wt = _mm_unpacklo_epi32(w, w), wb = _mm_unpackhi_epi32(w, w);
  __m128i tl = _mm_mullo_epi16(top, wt), th = _mm_mulhi_epu16(top, wt);
  __m128i bl = _mm_mullo_epi16(bottom, wb), bh = _mm_mulhi_epu16(bottom, wb);
  __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(tl, th), _mm_unpackhi_epi16(tl, th)),
                              _mm_add_epi32(_mm_unpacklo_epi16(bl, bh), _mm_unpackhi_epi16(bl, bh)));
  sum = _mm_srli_epi32(sum, 16);
  sum = _mm_packs_epi32(sum, sum);
  return (PIX_pixel)_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
#else
  u64 br = laneBR(p0[0]) * w00 + laneBR(p0[1]) * w01 + laneBR(p1[0]) * w10 + laneBR(p1[1]) * w11;
  u64 ga = laneGA(p0[0]) * w00 + laneGA(p0[1]) * w01 + laneGA(p1[0]) * w10 + laneGA(p1[1]) * w11;
  return fromLanes(br, ga);
#endif
}

inline bool sampleNearest(const Src& s, i64 xpos, i64 ypos, PIX_pixel& out) {
  i64 x = xpos >> 16, y = ypos >> 16;
  if ((u64)x >= (u64)s.clipw || (u64)y >= (u64)s.cliph) return false;
  out = s.row0[y * s.step + x];
  return true;
}

// Bilinear sample; at the clip box's last column and row only the neighbours
// inside the box are blended.
inline bool sampleBilinear(const Src& s, i64 xpos, i64 ypos, PIX_pixel& out) {
  i64 x = xpos >> 16, y = ypos >> 16;
  if ((u64)x >= (u64)s.clipw || (u64)y >= (u64)s.cliph) return false;
  unsigned fx = (unsigned)(xpos & 0xFFFF), fy = (unsigned)(ypos & 0xFFFF);
  const PIX_pixel* p = s.row0 + y * s.step + x;
  if (y < s.cliph - 1) {
    if (x < s.clipw - 1)
      out = lerp4(p, p + s.step, fx, fy);
    else
      out = lerp2(p[0], p[s.step], fy);
  } else {
    out = x < s.clipw - 1 ? lerp2(p[0], p[1], fx) : p[0];
  }
  return true;
}

template <bool BILINEAR>
inline bool sample(const Src& s, i64 xpos, i64 ypos, PIX_pixel& out) {
  return BILINEAR ? sampleBilinear(s, xpos, ypos, out) : sampleNearest(s, xpos, ypos, out);
}

template <class C>
inline void put(PIX_pixel* d, PIX_pixel p, int ia) {
  C::doPix(d, PIX_GETR(p), PIX_GETG(p), PIX_GETB(p), PIX_GETA(p), ia);
}

// The drawn columns of a bilinear scaled blit, worked out once per call: each
// column's source column and x fraction. Source columns run monotonically, so
// the columns that read the source form one range, and those that also have a
// right neighbour inside the clip box (the inner ones) a range within it.
struct BilinearColumns {
  std::vector<std::int32_t> x;
  std::vector<std::uint16_t> fx;
  int begin = 0, end = 0, innerBegin = 0, innerEnd = 0;

  BilinearColumns(int w, i64 xpos, i64 xstep, int clipw) : x(w), fx(w) {
    int first = -1, last = -1, innerFirst = -1, innerLast = -1;
    for (int i = 0; i < w; ++i, xpos += xstep) {
      const i64 c = xpos >> 16;
      if ((u64)c >= (u64)clipw) continue;
      x[i] = (std::int32_t)c;
      fx[i] = (std::uint16_t)(xpos & 0xFFFF);
      if (first < 0) first = i;
      last = i;
      if (c < clipw - 1) {
        if (innerFirst < 0) innerFirst = i;
        innerLast = i;
      }
    }
    if (first >= 0) begin = first, end = last + 1;
    if (innerFirst >= 0) innerBegin = innerFirst, innerEnd = innerLast + 1;
  }
};

#ifdef __SSE2__
// The values of a source column pair (x, x + 1) over rows y and y + 1, ready
// for the multiply-adds, per channel (blue, green, red, alpha): lo holds the
// 16-bit pair ((x, y), (x, y + 1)), dl the pair ((x + 1, y) - (x, y),
// (x + 1, y + 1) - (x, y + 1)), and s 32768 times ((x + 1, y) + (x + 1, y + 1))
// in 32-bit lanes.
struct PairTerms {
  __m128i lo, dl, s;
};

__attribute__((always_inline)) inline PairTerms pairTerms(const PIX_pixel* p0, const PIX_pixel* p1) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i z = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)p0), _mm_loadl_epi64((const __m128i*)p1));
  const __m128i lo = _mm_unpacklo_epi8(z, zero), hi = _mm_unpackhi_epi8(z, zero);
  return {lo, _mm_sub_epi16(hi, lo), _mm_slli_epi32(_mm_madd_epi16(hi, _mm_set1_epi16(1)), 15)};
}

// One bilinear sample as four 32-bit channels. With w00 + w01 = 65536 - fy and
// w10 + w11 = fy, the weighted sum is (65536 - fy) * (x, y) + fy * (x, y + 1) +
// w01 * dl.low + w11 * dl.high. rowWeights holds (65536 - fy, fy) and w the
// pixel's (w01, w11), each lessened by 32768 so that the signed multiply-add
// takes them (fy is never 0 here); s adds back what that took away.
__attribute__((always_inline)) inline __m128i blend(const PairTerms& t, __m128i rowWeights, __m128i w) {
  const __m128i m = _mm_add_epi32(_mm_madd_epi16(t.lo, rowWeights), _mm_madd_epi16(t.dl, w));
  return _mm_srli_epi32(_mm_add_epi32(m, t.s), 16);
}

// Samples of two neighbouring columns K and K + 1 of a group of four, for
// each of N rows, packed to 16-bit channels in half[r][K / 2].
template <int K, int N>
__attribute__((always_inline)) inline void twoSamples(__m128i (*half)[2], const PairTerms& t, const PairTerms& u,
                                                      const __m128i* rowWeights, const __m128i* w) {
  for (int r = 0; r < N; ++r) {
    const __m128i a = blend(t, rowWeights[r], _mm_shuffle_epi32(w[r], K * 0x55));
    const __m128i b = blend(u, rowWeights[r], _mm_shuffle_epi32(w[r], (K + 1) * 0x55));
    half[r][K / 2] = _mm_packs_epi32(a, b);
  }
}

// Four samples of columns i .. i + 3 in each of N destination rows (sharing
// their source rows), stored at out[r] + i; the (w01, w11) pairs of those
// columns for row r in the 32-bit lanes of w[r]; terms(i) gives a column's
// PairTerms.
template <int N, class Terms>
__attribute__((always_inline)) inline void bilinearFour(PIX_pixel* const* out, int i, const Terms& terms,
                                                        const __m128i* rowWeights, const __m128i* w) {
  __m128i half[N][2];
  twoSamples<0, N>(half, terms(i), terms(i + 1), rowWeights, w);
  twoSamples<2, N>(half, terms(i + 2), terms(i + 3), rowWeights, w);
  for (int r = 0; r < N; ++r) _mm_storeu_si128((__m128i*)(out[r] + i), _mm_packus_epi16(half[r][0], half[r][1]));
}

// Samples of the inner columns from i on, eight at a time, in N destination
// rows with fractions fy[r] (not 0); returns the first column not drawn.
template <int N, class Terms>
inline int bilinearEights(PIX_pixel* const* out, int i, int end, const std::uint16_t* fxs, const unsigned* fy,
                          const Terms& terms) {
  const __m128i flip = _mm_set1_epi16((short)0x8000);
  __m128i fy8[N], rowWeights[N];
  for (int r = 0; r < N; ++r) {
    fy8[r] = _mm_set1_epi16((short)fy[r]);
    rowWeights[r] = _mm_set1_epi32((int)((32768 - fy[r]) & 0xFFFF) | (int)((fy[r] - 32768) << 16));
  }
  for (; i + 8 <= end; i += 8) {
    const __m128i fx8 = _mm_loadu_si128((const __m128i*)(fxs + i));
    __m128i lo[N], hi[N];
    for (int r = 0; r < N; ++r) {
      const __m128i w11 = _mm_mulhi_epu16(fx8, fy8[r]);
      const __m128i w01 = _mm_xor_si128(_mm_sub_epi16(fx8, w11), flip);
      const __m128i w11s = _mm_xor_si128(w11, flip);
      lo[r] = _mm_unpacklo_epi16(w01, w11s), hi[r] = _mm_unpackhi_epi16(w01, w11s);
    }
    bilinearFour<N>(out, i, terms, rowWeights, lo);
    bilinearFour<N>(out, i + 4, terms, rowWeights, hi);
  }
  return i;
}
#endif

// Bilinear samples of N destination rows (1 or 2) that read the same source
// rows into out[r][c.begin .. c.end), with fractions fy[r]: r0 is source row
// y, r1 row y + 1, or r0 again on the clip box's last row (the four-pixel
// blend then reduces exactly to the blend of (x, y) and (x + 1, y)).
template <int N>
inline void bilinearRows(PIX_pixel* const* out, const PIX_pixel* r0, const PIX_pixel* r1, const unsigned* fy,
                         const BilinearColumns& c) {
  for (int r = 0; r < N; ++r) {
    // The clip box's last column blends (x, y) with (x, y + 1) only.
    auto edge = [&](int i) { out[r][i] = r1 != r0 ? lerp2(r0[c.x[i]], r1[c.x[i]], fy[r]) : r0[c.x[i]]; };
    for (int i = c.begin; i < c.innerBegin; ++i) edge(i);
    for (int i = std::max(c.begin, c.innerEnd); i < c.end; ++i) edge(i);
  }
  if (c.innerBegin >= c.innerEnd) return;
  int first = c.innerBegin;
#ifdef __SSE2__
  const std::int32_t* xs = c.x.data();
  first = bilinearEights<N>(out, first, c.innerEnd, c.fx.data(), fy,
                            [&](int k) { return pairTerms(r0 + xs[k], r1 + xs[k]); });
#endif
  for (int r = 0; r < N; ++r)
    for (int i = first; i < c.innerEnd; ++i) {
      const PIX_pixel* p = r0 + c.x[i];
      out[r][i] = r1 != r0 ? lerp4(p, r1 + c.x[i], c.fx[i], fy[r]) : lerp2(p[0], p[1], c.fx[i]);
    }
}

// Pixel loops, one instance per combiner C.
template <class C>
struct _PIX_Template_Blit2 {
  static void blit(PIX_pixel* d, std::ptrdiff_t dstep, const PIX_pixel* s, std::ptrdiff_t sstep, int w, int h, int ia) {
    for (int y = 0; y < h; ++y, d += dstep, s += sstep)
      for (int x = 0; x < w; ++x) put<C>(d + x, s[x], ia);
  }

  static void scaleBlitNearest(PIX_pixel* d, std::ptrdiff_t dstep, const Src& src, int w, int h, i64 xpos, i64 ypos,
                               i64 xstep, i64 ystep, int ia) {
    const Src s = src;  // local, so that pixel stores cannot alias it
    for (int y = 0; y < h; ++y, d += dstep, ypos += ystep) {
      const i64 yrow = ypos >> 16;
      if ((u64)yrow >= (u64)s.cliph) continue;
      const PIX_pixel* r0 = s.row0 + yrow * s.step;
      i64 xp = xpos;
      for (int i = 0; i < w; ++i, xp += xstep) {
        const i64 x = xp >> 16;
        if ((u64)x < (u64)s.clipw) put<C>(d + i, r0[x], ia);
      }
    }
  }

  // Bilinear rows are sampled into the destination itself when the combiner
  // stores samples whole, otherwise into a row buffer that is then combined.
  static void scaleBlitBilinear(PIX_pixel* d, std::ptrdiff_t dstep, const Src& s, int w, int h, i64 xpos, i64 ypos,
                                i64 xstep, i64 ystep, int ia) {
    constexpr bool store = std::is_same<C, _PIX_CombinePixelsClobberNoClamp>::value;
    const BilinearColumns cols(w, xpos, xstep, s.clipw);
    if (cols.begin >= cols.end) return;

    std::vector<PIX_pixel> rows(store ? 0 : 2 * (size_t)w);
    for (int y = 0; y < h; ++y, d += dstep, ypos += ystep) {
      const i64 yrow = ypos >> 16;
      if ((u64)yrow >= (u64)s.cliph) continue;
      const PIX_pixel* r0 = s.row0 + yrow * s.step;
      const PIX_pixel* r1 = yrow < s.cliph - 1 ? r0 + s.step : r0;
      PIX_pixel* out[2] = {store ? d : rows.data(), store ? d + dstep : rows.data() + w};
      unsigned fy[2] = {(unsigned)(ypos & 0xFFFF), (unsigned)((ypos + ystep) & 0xFFFF)};
      // A row on source row y exactly blends (x, y) and (x + 1, y) only: as on
      // the last row, where any fraction gives that blend.
      if (fy[0] == 0) r1 = r0, fy[0] = 32768;
      // The next row reads the same source rows (not on source row y exactly,
      // which a mirrored walk can reach): both in one pass.
      const int n = y + 1 < h && (ypos + ystep) >> 16 == yrow && r1 != r0 && fy[1] != 0 ? 2 : 1;
      if (n == 2)
        bilinearRows<2>(out, r0, r1, fy, cols);
      else
        bilinearRows<1>(out, r0, r1, fy, cols);
      for (int r = 0; !store && r < n; ++r)
        for (int i = cols.begin; i < cols.end; ++i) put<C>(d + r * dstep + i, out[r][i], ia);
      if (n == 2) ++y, d += dstep, ypos += ystep;
    }
  }

  // Box mean over a win x win window (3 or 5) centred on the sampled pixel;
  // taps outside the clip box are left out of the mean.
  static void scaleBlitFilterDown(PIX_pixel* d, std::ptrdiff_t dstep, const Src& s, int w, int h, i64 xpos, i64 ypos,
                                  i64 xstep, i64 ystep, int win, int ia) {
    int off = win / 2;
    for (int j = 0; j < h; ++j, d += dstep, ypos += ystep) {
      i64 y = ypos >> 16;
      if ((u64)y >= (u64)s.cliph) continue;
      i64 y0 = std::max<i64>(0, y - off), y1 = std::min<i64>(s.cliph - 1, y + off);
      i64 xp = xpos;
      for (int i = 0; i < w; ++i, xp += xstep) {
        i64 x = xp >> 16;
        if ((u64)x >= (u64)s.clipw) continue;
        i64 x0 = std::max<i64>(0, x - off), x1 = std::min<i64>(s.clipw - 1, x + off);
        int sr = 0, sg = 0, sb = 0, sa = 0;
        for (i64 ty = y0; ty <= y1; ++ty) {
          const PIX_pixel* row = s.row0 + ty * s.step;
          for (i64 tx = x0; tx <= x1; ++tx) {
            PIX_pixel p = row[tx];
            sr += PIX_GETR(p), sg += PIX_GETG(p), sb += PIX_GETB(p), sa += PIX_GETA(p);
          }
        }
        int n = (int)((y1 - y0 + 1) * (x1 - x0 + 1));
        C::doPix(d + i, sr / n, sg / n, sb / n, sa / n, ia);
      }
    }
  }

  // The affine walk: each destination row starts skip pixels into the walk of
  // its (unclipped) row.
  template <bool BILINEAR>
  static void deltaBlit(PIX_pixel* d, std::ptrdiff_t dstep, const Src& s, int w, int h, int skip, i64 rx, i64 ry,
                        i64 dxdx, i64 dydx, i64 dxdy, i64 dydy, i64 ddxdx, i64 ddydx, int ia) {
    for (int j = 0; j < h; ++j, d += dstep) {
      i64 x = rx + skip * dxdx, y = ry + skip * dydx;
      for (int i = 0; i < w; ++i, x += dxdx, y += dydx) {
        PIX_pixel p;
        if (sample<BILINEAR>(s, x, y, p)) put<C>(d + i, p, ia);
      }
      rx += dxdy;
      ry += dydy;
      dxdx += ddxdx;
      dydx += ddydx;
    }
  }

  // The affine walk with a weight stepped like the position: ra is the
  // weight times 65536, handed to the combiner as 0..256.
  template <bool BILINEAR>
  static void deltaBlitAlpha(PIX_pixel* d, std::ptrdiff_t dstep, const Src& s, int w, int h, int skip, i64 rx, i64 ry,
                             i64 dxdx, i64 dydx, i64 dxdy, i64 dydy, i64 ddxdx, i64 ddydx, i64 ra, i64 dadx, i64 dady,
                             i64 ddadx) {
    for (int j = 0; j < h; ++j, d += dstep) {
      i64 x = rx + skip * dxdx, y = ry + skip * dydx, a = ra + skip * dadx;
      for (int i = 0; i < w; ++i, x += dxdx, y += dydx, a += dadx) {
        const int ia = (int)std::max<i64>(0, std::min<i64>(256, a >> 8));
        PIX_pixel p;
        if (ia > 0 && sample<BILINEAR>(s, x, y, p)) put<C>(d + i, p, ia);
      }
      rx += dxdy, ry += dydy, dxdx += ddxdx, dydx += ddydx, ra += dady, dadx += ddadx;
    }
  }
};

#ifdef __SSE2__
BASE_AVX2_BEGIN
// The AVX2 form of the copy with source alpha below, eight pixels at a time
// (the channels of pixels 0-1, 2-3, 4-5, 6-7 unpacked and packed within each
// 128-bit half, as the SSE2 form does). Returns the pixels done: w rounded
// down to a multiple of 8.
int alphaRowWide(PIX_pixel* d, const PIX_pixel* s, int w) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32((int)0xFF000000);
  const __m256i full = _mm256_set1_epi32(255);
  auto half = [&](__m256i dv, __m256i sv, __m256i k) {
    __m256i diff = _mm256_sub_epi16(dv, sv);
    __m256i sign = _mm256_srai_epi16(diff, 15);
    __m256i mag = _mm256_abs_epi16(diff);
    __m256i q = _mm256_srli_epi16(_mm256_mullo_epi16(mag, k), 8);
    return _mm256_add_epi16(sv, _mm256_sub_epi16(_mm256_xor_si256(q, sign), sign));
  };
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m256i sp = _mm256_loadu_si256((const __m256i*)(s + x));
    const __m256i sa = _mm256_srli_epi32(sp, 24);
    const __m256i skip = _mm256_cmpeq_epi32(sa, zero);
    if (_mm256_movemask_epi8(skip) == -1) continue;
    const __m256i dp = _mm256_loadu_si256((const __m256i*)(d + x));
    __m256i k = _mm256_sub_epi32(full, sa);
    k = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
    const __m256i klo = _mm256_unpacklo_epi32(k, k), khi = _mm256_unpackhi_epi32(k, k);
    __m256i lo = half(_mm256_unpacklo_epi8(dp, zero), _mm256_unpacklo_epi8(sp, zero), klo);
    __m256i hi = half(_mm256_unpackhi_epi8(dp, zero), _mm256_unpackhi_epi8(sp, zero), khi);
    __m256i colour = _mm256_packus_epi16(lo, hi);
    __m256i alpha = _mm256_adds_epu8(dp, _mm256_and_si256(sp, alphaMask));
    __m256i out = _mm256_blendv_epi8(colour, alpha, alphaMask);
    _mm256_storeu_si256((__m256i*)(d + x), _mm256_blendv_epi8(out, dp, skip));
  }
  return x;
}
BASE_AVX2_END

// Copy with source alpha at full weight, four pixels at a time: each colour
// channel becomes s + (d - s) * (255 - sa) / 256 (the quotient truncated toward
// zero, formed as sign times |d - s| * (255 - sa) >> 8), the alpha
// min(d + sa, 255); pixels with source alpha 0 are left alone.
template <>
void _PIX_Template_Blit2<_PIX_CombinePixelsCopySourceAlphaIgnoreAlphaParmNoClamp>::blit(
    PIX_pixel* d, std::ptrdiff_t dstep, const PIX_pixel* s, std::ptrdiff_t sstep, int w, int h, int ia) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32((int)0xFF000000);
  auto half = [&](__m128i dv, __m128i sv, __m128i k) {  // two pixels, 16-bit channels
    __m128i diff = _mm_sub_epi16(dv, sv);
    __m128i sign = _mm_srai_epi16(diff, 15);
    __m128i mag = _mm_max_epi16(diff, _mm_sub_epi16(zero, diff));
    __m128i q = _mm_srli_epi16(_mm_mullo_epi16(mag, k), 8);
    return _mm_add_epi16(sv, _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
  };
  const bool wide = BASE_cpu_has_avx2();
  for (int y = 0; y < h; ++y, d += dstep, s += sstep) {
    int x = wide ? alphaRowWide(d, s, w) : 0;
    for (; x + 4 <= w; x += 4) {
      const __m128i sp = _mm_loadu_si128((const __m128i*)(s + x));
      const __m128i dp = _mm_loadu_si128((const __m128i*)(d + x));
      const __m128i sa = _mm_srli_epi32(sp, 24);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF) continue;
      // 255 - sa in every 16-bit lane of its pixel
      __m128i k = _mm_sub_epi32(_mm_set1_epi32(255), sa);
      k = _mm_or_si128(k, _mm_slli_epi32(k, 16));
      const __m128i klo = _mm_unpacklo_epi32(k, k), khi = _mm_unpackhi_epi32(k, k);
      __m128i lo = half(_mm_unpacklo_epi8(dp, zero), _mm_unpacklo_epi8(sp, zero), klo);
      __m128i hi = half(_mm_unpackhi_epi8(dp, zero), _mm_unpackhi_epi8(sp, zero), khi);
      __m128i colour = _mm_packus_epi16(lo, hi);
      __m128i alpha = _mm_adds_epu8(dp, _mm_and_si128(sp, alphaMask));
      __m128i out = _mm_or_si128(_mm_andnot_si128(alphaMask, colour), _mm_and_si128(alphaMask, alpha));
      const __m128i skip = _mm_cmpeq_epi32(sa, zero);
      out = _mm_or_si128(_mm_and_si128(skip, dp), _mm_andnot_si128(skip, out));
      _mm_storeu_si128((__m128i*)(d + x), out);
    }
    for (; x < w; ++x) put<_PIX_CombinePixelsCopySourceAlphaIgnoreAlphaParmNoClamp>(d + x, s[x], ia);
  }
}
#endif

// Whole-word loops for plain copies at exact weights.
template <class F>
struct _PIX_Template_Blit0 {
  static void scaleBlitFAST(PIX_pixel* d, std::ptrdiff_t dstep, const Src& s, int w, int h, i64 xpos, i64 ypos,
                            i64 xstep, i64 ystep) {
    for (int y = 0; y < h; ++y, d += dstep, ypos += ystep) {
      i64 x = xpos;
      for (int i = 0; i < w; ++i, x += xstep) {
        PIX_pixel p;
        if (sampleNearest(s, x, ypos, p)) F::doPix(d + i, p);
      }
    }
  }
  static void blitFAST(PIX_pixel* d, std::ptrdiff_t dstep, const PIX_pixel* s, std::ptrdiff_t sstep, int w, int h) {
    for (int y = 0; y < h; ++y, d += dstep, s += sstep)
      for (int x = 0; x < w; ++x) F::doPix(d + x, s[x]);
  }
};

bool finiteAll(std::initializer_list<double> vs, double limit) {
  for (double v : vs)
    if (!(std::fabs(v) < limit)) return false;
  return true;
}

// The clipped affine walk shared by the rotated and delta blits. (sx, sy) is
// the source position sampled for destination pixel (dstx, dsty), in source
// pixels relative to the source's (0, 0); left/top/right/bottom bound reading.
// A weight that changes over the rectangle: its steps per pixel, per row, and
// the per-row change of the per-pixel step.
struct WeightSteps {
  double dadx = 0, dady = 0, dadxdy = 0;
  bool stepped = false;
};

void deltaCore(PIX_IBitmap* dest, PIX_IBitmap* src, i64 dstx, i64 dsty, i64 dstw, i64 dsth, double sx, double sy,
               double left, double top, double right, double bottom, double dsdx, double dtdx, double dsdy, double dtdy,
               double dsdxdy, double dtdxdy, float alpha, int mode, WeightSteps ws = WeightSteps()) {
  if (!finiteAll({sx, sy, left, top, right, bottom}, 1e9) ||
      !finiteAll({dsdx, dtdx, dsdy, dtdy, dsdxdy, dtdxdy, ws.dadx, ws.dady, ws.dadxdy}, 1e6))
    return;
  double a0 = ws.stepped ? std::max(-1e6, std::min(1e6, (double)alpha)) : 0.0;
  Rows dr, sr;
  if (!rowsOf(dest, dr) || !rowsOf(src, sr)) return;
  i64 skip = 0;
  if (dstx < 0) {
    skip = -dstx;
    dstw += dstx;
    dstx = 0;
  }
  if (dsty < 0) {
    sx -= dsty * dsdy;
    sy -= dsty * dtdy;
    dsdx -= dsty * dsdxdy;
    dtdx -= dsty * dtdxdy;
    a0 -= dsty * ws.dady;
    ws.dadx -= dsty * ws.dadxdy;
    dsth += dsty;
    dsty = 0;
  }
  // Columns skipped so far left that the walk would leave any sensible source range draw nothing.
  if (dstw < 1 || dsth < 1 || dstx >= dr.width || dsty >= dr.height ||
      skip * (std::fabs(dsdx) + std::fabs(dtdx) + std::fabs(ws.dadx)) > 1e9 || !finiteAll({sx, sy, a0}, 1e12))
    return;
  dstw = std::min<i64>(dstw, dr.width - dstx);
  dsth = std::min<i64>(dsth, dr.height - dsty);
  const int l = (int)left, t = (int)top, clipw = (int)right - l, cliph = (int)bottom - t;
  if (clipw < 1 || cliph < 1) return;
  const Src s{sr.at(l, t), sr.step, clipw, cliph};
  int ia = weightOf(alpha);
  bool bilinear = (mode & PIX_FILTER_MASK) == PIX_FILTER_BILINEAR;
  auto fx = [](double v) { return (i64)(v * 65536.0); };
  i64 rx = fx(sx - l), ry = fx(sy - t);
  PIX_pixel* d = dr.at((int)dstx, (int)dsty);
  if (ws.stepped) {
    auto run = [&](auto c) {
      typedef _PIX_Template_Blit2<decltype(c)> B;
      auto walk = bilinear ? &B::template deltaBlitAlpha<true> : &B::template deltaBlitAlpha<false>;
      walk(d, dr.step, s, (int)dstw, (int)dsth, (int)skip, rx, ry, fx(dsdx), fx(dtdx), fx(dsdy), fx(dtdy), fx(dsdxdy),
           fx(dtdxdy), fx(a0), fx(ws.dadx), fx(ws.dady), fx(ws.dadxdy));
    };
    switch (mode & PIX_COMBINE_MASK) {
      case 0: run(_PIX_CombinePixelsCopyClamp()); break;
      case 1: run(_PIX_CombinePixelsAdd()); break;
      case 2: run(_PIX_CombinePixelsColorDodge()); break;
      case 3: run(_PIX_CombinePixelsMulClamp()); break;
      case 4: run(_PIX_CombinePixelsOverlay()); break;
      case 5: run(_PIX_CombinePixelsHSVAdjust()); break;
    }
    return;
  }
  withBlitCombiner(mode, ia, [&](auto c) {
    typedef _PIX_Template_Blit2<decltype(c)> B;
    auto walk = bilinear ? &B::template deltaBlit<true> : &B::template deltaBlit<false>;
    walk(d, dr.step, s, (int)dstw, (int)dsth, (int)skip, rx, ry, fx(dsdx), fx(dtdx), fx(dsdy), fx(dtdy), fx(dsdxdy),
         fx(dtdxdy), ia);
  });
}

}  // namespace

void PIX_Copy(PIX_IBitmap* dest, PIX_IBitmap* src) {
  if (!dest || !src) return;
  dest->resize(src->getWidth(), src->getHeight());
  PIX_Blit(dest, src, 0, 0, nullptr, 1.0f, 0);
}

void PIX_Blit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int srcx, int srcy, int srcw, int srch,
              float alpha, int mode) {
  i64 r = std::min<i64>((i64)srcx + srcw, 0x7FFFFFFF), b = std::min<i64>((i64)srcy + srch, 0x7FFFFFFF);
  RECT rect{srcx, srcy, (LONG)std::max<i64>(r, INT32_MIN), (LONG)std::max<i64>(b, INT32_MIN)};
  PIX_Blit(dest, src, dstx, dsty, &rect, alpha, mode);
}

void PIX_Blit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, const RECT* srcrect, float alpha, int mode) {
  if (!dest || !src) return;
  alpha = clampAlpha(alpha);
  if (alpha == 0.0f) return;
  const int sw = src->getWidth(), sh = src->getHeight(), dw = dest->getWidth(), dh = dest->getHeight();
  i64 dx = dstx, dy = dsty, l = 0, t = 0, r = sw, b = sh;
  if (srcrect) {
    l = srcrect->left, t = srcrect->top;
    r = std::min<i64>(srcrect->right, sw), b = std::min<i64>(srcrect->bottom, sh);
    if (l < 0) dx -= l, l = 0;
    if (t < 0) dy -= t, t = 0;
  }
  if (dx < 0) l -= dx, dx = 0;
  if (dy < 0) t -= dy, dy = 0;
  if (r <= l || b <= t || dx >= dw || dy >= dh) return;
  r = std::min<i64>(r, l + (dw - dx));
  b = std::min<i64>(b, t + (dh - dy));
  if (r <= l || b <= t) return;
  const int w = (int)(r - l), h = (int)(b - t);

  PIX_Ext_Blit_acceldata rec{src, (int)dx, (int)dy, (int)l, (int)t, w, h, alpha, mode};
  if (PIX_TryAccel(dest, PIX_EXT_BLIT, &rec)) return;

  Rows dr, sr;
  if (!rowsOf(dest, dr) || !rowsOf(src, sr)) return;
  PIX_pixel* d = dr.at((int)dx, (int)dy);
  const PIX_pixel* s = sr.at((int)l, (int)t);
  std::ptrdiff_t sstep = sr.step;

  // A source that overlaps the destination within one raster is read from a copy.
  std::vector<PIX_pixel> copy;
  if (dr.row0 == sr.row0 && dx < r && l < dx + w && dy < b && t < dy + h) {
    copy.resize((size_t)w * h);
    for (int y = 0; y < h; ++y) std::memcpy(&copy[(size_t)y * w], s + y * sstep, (size_t)w * 4);
    s = copy.data();
    sstep = w;
  }

  if ((mode & 0xFF) >= PIX_COMBINE_CHANCOPY) {
    const int sb = mode & 3, db = (mode >> 2) & 3;
    for (int y = 0; y < h; ++y, d += dr.step, s += sstep)
      for (int x = 0; x < w; ++x) bytes(d + x)[db] = ((const std::uint8_t*)(s + x))[sb];
    return;
  }
  if ((mode & 0x100FF) == 0 && alpha == 1.0f) {
    // Whole rows of rasters without padding are one run of memory.
    if (dr.step == w && sstep == w) {
      std::memcpy(d, s, (size_t)w * h * 4);
      return;
    }
    for (int y = 0; y < h; ++y, d += dr.step, s += sstep) std::memcpy(d, s, (size_t)w * 4);
    return;
  }
  if ((mode & 0x100FF) == 0 && alpha == 0.5f) {
    _PIX_Template_Blit0<_PIX_CombinePixelsHalfMixFAST>::blitFAST(d, dr.step, s, sstep, w, h);
    return;
  }
  const int ia = weightOf(alpha);
  withBlitCombiner(mode, ia, [&](auto c) { _PIX_Template_Blit2<decltype(c)>::blit(d, dr.step, s, sstep, w, h, ia); });
}

void PIX_ScaledBlit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth, float srcx, float srcy,
                    float srcw, float srch, float alpha, int mode) {
  alpha = clampAlpha(alpha);
  if (alpha == 0.0f || !dest || !src || dstw == 0 || dsth == 0) return;
  if (!finiteAll({srcx, srcy, srcw, srch}, 1e9)) return;
  const bool bilinear = (mode & PIX_FILTER_MASK) == PIX_FILTER_BILINEAR;

  if (std::fabs(srcw - (double)dstw) < 0.001 && std::fabs(srch - (double)dsth) < 0.001) {
    bool fractional = bilinear && (std::fabs(srcx - std::floor(srcx + 0.5)) >= 0.03 ||
                                   std::fabs(srcy - std::floor(srcy + 0.5)) >= 0.03);
    if (!fractional) {
      int l = (int)(srcx + 0.5), t = (int)(srcy + 0.5);
      PIX_Blit(dest, src, dstx, dsty, l, t, dstw, dsth, alpha, mode);
      return;
    }
  }

  PIX_Ext_ScaledBlit_acceldata rec{src, dstx, dsty, dstw, dsth, srcx, srcy, srcw, srch, alpha, mode};
  if (PIX_TryAccel(dest, PIX_EXT_SCALEDBLIT, &rec)) return;

  i64 dx = dstx, dy = dsty, dw = dstw, dh = dsth;
  double sx = srcx, sy = srcy, sw = srcw, sh = srch;
  if (dw < 0) dw = -dw, dx -= dw, sx += sw, sw = -sw;
  if (dh < 0) dh = -dh, dy -= dh, sy += sh, sh = -sh;
  Rows dr, sr;
  if (!rowsOf(dest, dr) || !rowsOf(src, sr)) return;

  // Reading stops at the source rectangle's right and bottom edges.
  const int clipw = (int)std::min<double>(sr.width, std::max(0.0, sw) + sx + 0.999999);
  const int cliph = (int)std::min<double>(sr.height, std::max(0.0, sh) + sy + 0.999999);
  if (clipw < 1 || cliph < 1) return;

  const double xratio = sw / (double)dw, yratio = sh / (double)dh;
  if (dx < 0) sx -= dx * xratio, dw += dx, dx = 0;
  if (dy < 0) sy -= dy * yratio, dh += dy, dy = 0;
  if (dw < 1 || dh < 1 || dx >= dr.width || dy >= dr.height) return;

  const i64 xstep = (i64)(xratio * 65536.0), ystep = (i64)(yratio * 65536.0);
  i64 xpos = (i64)(sx * 65536.0), ypos = (i64)(sy * 65536.0);
  // A mirrored walk starts just inside the rectangle's far edge, so that its
  // first pixel is the last column (row) of the rectangle.
  if (xstep < 0) xpos -= 1;
  if (ystep < 0) ypos -= 1;
  i64 width = std::min<i64>(dr.width - dx, dw), height = std::min<i64>(dr.height - dy, dh);

  auto clipAxis = [](i64 step, i64& pos, i64& start, i64& count, int limit) {
    if (step < 1) return;
    if (pos < 0) {
      i64 n = (step - 1 - pos) / step;
      start += n, count -= n, pos += step * n;
    }
    if (count > 0 && (pos + step * (count - 1)) >> 16 >= limit) {
      i64 room = (i64)limit * 65536 - 1 - pos;  // positions still inside the last column
      count = room < 0 ? 0 : room / step + 1;
    }
  };
  clipAxis(xstep, xpos, dx, width, sr.width);
  clipAxis(ystep, ypos, dy, height, sr.height);
  if (width < 1 || height < 1) return;

  const Src s{sr.row0, sr.step, clipw, cliph};
  PIX_pixel* d = dr.at((int)dx, (int)dy);
  const int w = (int)width, h = (int)height;
  const int ia = weightOf(alpha);
  if ((mode & 0x1FFFF) == 0 && (ia == 256 || ia == 128)) {
    if (ia == 256)
      _PIX_Template_Blit0<_PIX_CombinePixelsClobberFAST>::scaleBlitFAST(d, dr.step, s, w, h, xpos, ypos, xstep, ystep);
    else
      _PIX_Template_Blit0<_PIX_CombinePixelsHalfMixFAST>::scaleBlitFAST(d, dr.step, s, w, h, xpos, ypos, xstep, ystep);
    return;
  }
  const bool average = bilinear && xratio >= 1.7 && yratio >= 1.7;
  const int win = std::max(xstep, ystep) <= 0x30000 ? 3 : 5;
  withBlitCombiner(mode, ia, [&](auto c) {
    typedef _PIX_Template_Blit2<decltype(c)> B;
    if (average)
      B::scaleBlitFilterDown(d, dr.step, s, w, h, xpos, ypos, xstep, ystep, win, ia);
    else if (bilinear)
      B::scaleBlitBilinear(d, dr.step, s, w, h, xpos, ypos, xstep, ystep, ia);
    else
      B::scaleBlitNearest(d, dr.step, s, w, h, xpos, ypos, xstep, ystep, ia);
  });
}

void PIX_RotatedBlit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth, float srcx,
                     float srcy, float srcw, float srch, float angle, bool clipToSource, float alpha, int mode,
                     float cx, float cy) {
  if (!dest || !src || dstw == 0 || dsth == 0) return;
  if (!finiteAll({srcx, srcy, srcw, srch, angle, cx, cy}, 1e9)) return;
  double left = 0, top = 0, right = src->getWidth(), bottom = src->getHeight();
  if (clipToSource) {
    left = std::max<double>(srcx, 0.0), top = std::max<double>(srcy, 0.0);
    right = std::min<double>((double)srcx + srcw, right), bottom = std::min<double>((double)srcy + srch, bottom);
  }
  i64 dx = dstx, dy = dsty, dw = dstw, dh = dsth;
  double sx = srcx, sy = srcy, sw = srcw, sh = srch;
  if (dw < 0) dw = -dw, dx -= dw, sx += sw, sw = -sw;
  if (dh < 0) dh = -dh, dy -= dh, sy += sh, sh = -sh;
  const double xscale = sw / (double)dw, yscale = sh / (double)dh;
  const double c = std::cos(angle), sn = std::sin(angle);
  const double sxdx = xscale * c, sydy = yscale * c, sxdy = xscale * sn, sydx = -yscale * sn;
  // The destination rectangle's corner, mapped about the rectangles' centres.
  sx -= 0.5 * (dw * sxdx + dh * sxdy - sw) - cx;
  sy -= 0.5 * (dh * sydy + dw * sydx - sh) - cy;
  // Each destination pixel samples at its centre; bilinear sampling reads
  // pixel centres at whole positions.
  sx += 0.5 * (sxdx + sxdy);
  sy += 0.5 * (sydx + sydy);
  if ((mode & PIX_FILTER_MASK) == PIX_FILTER_BILINEAR) sx -= 0.5, sy -= 0.5;
  deltaCore(dest, src, dx, dy, dw, dh, sx, sy, left, top, right, bottom, sxdx, sydx, sxdy, sydy, 0.0, 0.0, alpha, mode);
}

void PIX_DeltaBlit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth, float srcx, float srcy,
                   float srcw, float srch, double dsdx, double dtdx, double dsdy, double dtdy, double dsdxdy,
                   double dtdxdy, bool clipToSource, float alpha, int mode) {
  if (!dest || !src || dstw <= 0 || dsth <= 0) return;
  double left = 0, top = 0, right = src->getWidth(), bottom = src->getHeight();
  if (clipToSource) {
    left = std::max<double>(srcx, 0.0), top = std::max<double>(srcy, 0.0);
    right = std::min<double>((double)srcx + srcw, right), bottom = std::min<double>((double)srcy + srch, bottom);
  }
  deltaCore(dest, src, dstx, dsty, dstw, dsth, srcx, srcy, left, top, right, bottom, dsdx, dtdx, dsdy, dtdy, dsdxdy,
            dtdxdy, alpha, mode);
}

void PIX_DeltaBlitAlpha(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth, float srcx,
                        float srcy, float srcw, float srch, double dsdx, double dtdx, double dsdy, double dtdy,
                        double dsdxdy, double dtdxdy, bool clipToSource, float alpha, int mode, double dadx,
                        double dady, double dadxdy) {
  if (!dest || !src || dstw <= 0 || dsth <= 0) return;
  if (std::fabs(dstw * dadx) < 0.0001 && std::fabs(dsth * dady) < 0.0001 && std::fabs(dsth * dadxdy) < 0.0001) {
    PIX_DeltaBlit(dest, src, dstx, dsty, dstw, dsth, srcx, srcy, srcw, srch, dsdx, dtdx, dsdy, dtdy, dsdxdy, dtdxdy,
                  clipToSource, alpha, mode);
    return;
  }
  double left = 0, top = 0, right = src->getWidth(), bottom = src->getHeight();
  if (clipToSource) {
    left = std::max<double>(srcx, 0.0), top = std::max<double>(srcy, 0.0);
    right = std::min<double>((double)srcx + srcw, right), bottom = std::min<double>((double)srcy + srch, bottom);
  }
  WeightSteps ws;
  ws.dadx = dadx, ws.dady = dady, ws.dadxdy = dadxdy, ws.stepped = true;
  deltaCore(dest, src, dstx, dsty, dstw, dsth, srcx, srcy, left, top, right, bottom, dsdx, dtdx, dsdy, dtdy, dsdxdy,
            dtdxdy, alpha, mode, ws);
}

namespace {

// Cuts the destination rectangle into a grid of cells whose corners sample
// the given source points (x, y and, with a weight, a third value per point)
// and draws each cell as an affine walk between them.
template <class T>
void transformBlit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth, const T* pts, int cols,
                   int rows, float alpha, int mode, bool withWeight) {
  if (!dest || !src || !pts || cols < 2 || rows < 2 || dstw <= 0 || dsth <= 0) return;
  const int stride = withWeight ? 3 : 2;
  auto at = [&](int i, int j) { return pts + ((size_t)j * cols + i) * stride; };
  // A grid line's place; one past the largest coordinate lies beyond every
  // raster, and so does the cell that starts there.
  auto line = [](int origin, int size, int k, int n) { return (i64)origin + std::llround((double)size * k / (n - 1)); };
  for (int j = 0; j + 1 < rows; ++j) {
    const i64 y0 = line(dsty, dsth, j, rows), y1 = line(dsty, dsth, j + 1, rows);
    if (y1 <= y0 || y0 > INT32_MAX) continue;
    for (int i = 0; i + 1 < cols; ++i) {
      const i64 x0 = line(dstx, dstw, i, cols), x1 = line(dstx, dstw, i + 1, cols);
      if (x1 <= x0 || x0 > INT32_MAX) continue;
      const double cw = x1 - x0, ch = y1 - y0;
      const T *p00 = at(i, j), *p10 = at(i + 1, j), *p01 = at(i, j + 1), *p11 = at(i + 1, j + 1);
      double step[3], down[3], change[3];
      for (int k = 0; k < stride; ++k) {
        step[k] = ((double)p10[k] - p00[k]) / cw;
        down[k] = ((double)p01[k] - p00[k]) / ch;
        change[k] = (((double)p11[k] - p01[k]) / cw - step[k]) / ch;
      }
      if (withWeight)
        PIX_DeltaBlitAlpha(dest, src, (int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0), (float)p00[0], (float)p00[1], 0,
                           0, step[0], step[1], down[0], down[1], change[0], change[1], false, (float)p00[2], mode,
                           step[2], down[2], change[2]);
      else
        PIX_DeltaBlit(dest, src, (int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0), (float)p00[0], (float)p00[1], 0, 0,
                      step[0], step[1], down[0], down[1], change[0], change[1], false, alpha, mode);
    }
  }
}

}  // namespace

void PIX_TransformBlit(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth,
                       const float* srcpoints, int cols, int rows, float alpha, int mode) {
  transformBlit(dest, src, dstx, dsty, dstw, dsth, srcpoints, cols, rows, alpha, mode, false);
}

void PIX_TransformBlit2(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth,
                        const double* srcpoints, int cols, int rows, float alpha, int mode) {
  transformBlit(dest, src, dstx, dsty, dstw, dsth, srcpoints, cols, rows, alpha, mode, false);
}

void PIX_TransformBlit2Alpha(PIX_IBitmap* dest, PIX_IBitmap* src, int dstx, int dsty, int dstw, int dsth,
                             const double* srcpoints, int cols, int rows, int mode) {
  transformBlit(dest, src, dstx, dsty, dstw, dsth, srcpoints, cols, rows, 1.0f, mode, true);
}

void PIX_HalveBlitAA(PIX_IBitmap* dest, PIX_IBitmap* src) {
  if (!dest || !src) return;
  Rows dr, sr;
  if (!rowsOf(dest, dr) || !rowsOf(src, sr)) return;
  const int w = std::min(dr.width, sr.width / 2), h = std::min(dr.height, sr.height / 2);
  auto q = [](PIX_pixel p) { return (p >> 2) & 0x3F3F3F3F; };
  for (int y = 0; y < h; ++y) {
    const PIX_pixel* a = sr.at(0, 2 * y);
    const PIX_pixel* b = sr.at(0, 2 * y + 1);
    PIX_pixel* d = dr.at(0, y);
    for (int x = 0; x < w; ++x) d[x] = q(a[2 * x]) + q(a[2 * x + 1]) + q(b[2 * x]) + q(b[2 * x + 1]);
  }
}
