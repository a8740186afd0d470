// The plug-in libgstzolvrt.so: one element, zolvrtsrc.

#include <gst/gst.h>

#include "hosts/gst/ZolVrtSrc.h"

// Registers the single element when GStreamer loads the plug-in.
static gboolean PluginInit(GstPlugin* plugin) { return zol_vrt_src_register(plugin); }

// GST_PLUGIN_DEFINE expands PACKAGE, so it must be defined first.
#define PACKAGE "zoltv"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zolvrt,
                  "Live video from the ZolTV board through libZolVrtHW.so", PluginInit, "1.0",
                  "Proprietary", "ZolTV for Linux", "https://localhost/zoltv")
