#pragma once

// Which wide vector units the processor running the effect has, asked once
// per process. The fast pixel paths pick their widest kernel from these;
// every kernel gives the same bytes, so the answer changes speed only.

// processorHasAvx2()
//
// True when the processor has 256-bit AVX2 units; false on processors
// without them and in builds for other architectures.
bool processorHasAvx2();

// processorHasFma()
//
// True when the processor has fused multiply-add (FMA3), as every processor
// with AVX2 does; false otherwise and in builds for other architectures.
bool processorHasFma();

// processorHasAvx512()
//
// True when the processor has the 512-bit units the kernels use (AVX-512 F,
// VL, DQ and BW); false otherwise and in builds for other architectures.
bool processorHasAvx512();
