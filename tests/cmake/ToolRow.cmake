# Run by the layer tests: a product row that names a tool must stop the table from loading.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Layers.cmake)
sarvik_layer(BaseStray BaseCore EventServer)
