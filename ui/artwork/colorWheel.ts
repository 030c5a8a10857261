import url from '../../assets/images/colorwheel.png';

/** Address of the 500 × 500 colour-wheel picture of the "custom" swatches. */
export const colorWheelUrl: string = url;
