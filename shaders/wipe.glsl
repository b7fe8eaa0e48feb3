// Wipe fragment body (placeholder until the wipe shader lands).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D uTex;
void main(){ fragColor = texture(uTex, uv); }
