namespace vq::pipeline {}
