#pragma once
// zolvrtsrc: a live GStreamer video source over libZolVrtHW.so. It is an
// outside capture driver like zolcap: it loads the library through the
// public loader, streams through the stream requests into buffers of its
// own below 4 GiB, and copies each delivered frame into a GStreamer buffer
// the right way up. Timestamps come from the library's capture times, so a
// frame that was dropped leaves a gap; drops are counted (the "dropped"
// property) and posted as QoS messages.
//
// Properties: standard and input (by the shared names of hosts/common/
// TvNames.h), channel, brightness, contrast, saturation and hue (also
// through GstColorBalance), buffers, library, timeout, dropped (read-only).

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define ZOL_TYPE_VRT_SRC (zol_vrt_src_get_type())
G_DECLARE_FINAL_TYPE(ZolVrtSrc, zol_vrt_src, ZOL, VRT_SRC, GstPushSrc)

// The enum types of the standard and input properties.
GType zol_vrt_src_standard_get_type(void);
GType zol_vrt_src_input_get_type(void);

// Registers the element with a plug-in (or with none, for a program that
// links the element in).
gboolean zol_vrt_src_register(GstPlugin* plugin);

G_END_DECLS
