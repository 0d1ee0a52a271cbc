# The viewer's worker inspects signatures from any container: only where the viewer is built.
if(TARGET sorvani_signature_inspector)
  kaldoven_add_fuzzer(signature_inspector LIBS sorvani_signature_inspector)
endif()
