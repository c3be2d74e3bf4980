namespace vq::console {}
