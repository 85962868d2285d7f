// The matrix library (OpenBLAS), opened when a network is first planned rather than at every
// start: loading it and the threads it starts on load cost each start ~10 ms, and only
// handwriting recognition multiplies matrices.
#pragma once

#include <string>

#include "base/result.h"

namespace tavrin::onnx {

// Opens the library once; later calls answer as the first did. The error names the library
// and says why the loader refused it.
Status<std::string> open_blas();

// C = A·B for row-major matrices (A m × k, B k × n, C m × n, with the given row strides).
// Only after open_blas succeeded.
void sgemm(int m, int n, int k, const float* a, int lda, const float* b, int ldb, float* c, int ldc);

}  // namespace tavrin::onnx
