// Every form the effect language has, once.
int Count = 0x10;
bool Flags[3] = {true, false, 1};
float Scale : SCALE < string UIName = "scale"; float UIMax = 1e3; > = 2.5f;
float2 Pair = float2(-1, .5);
float3 Tint = 0.25;
float4 Rows[2] = { float4(1, 2, 3, 4), {5, 6, 7, 8} };
string Title = "a \'title\' /* not a comment */";
texture Skin < string ResourceName = "plane.bmp"; >;
TEXTURECUBE Sky;
/* A technique with a shader is not valid;
   the next one is. */
technique WithShader { pass { VertexShader = compile vs_2_0 Main(float3(0, 1, 0), {1, 2}); PixelShader = asm { ps_1_1 }; } }
technique Fixed < int Order = 1; >
{
    pass Base
    {
        ZEnable = USEW; ZFunc = LessEqual; CullMode = CCW; FillMode = Wireframe;
        AlphaBlendEnable = TRUE; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; BlendOp = RevSubtract;
        ColorWriteEnable = RED | GREEN | 8; FogTableMode = Exp2; FogDensity = -0.5; FogColor = 0xff8040;
        Texture[0] = <Skin>; Texture[1] = <Sky>; Texture[2] = NULL;
        ColorOp[0] = Modulate4x; ColorArg1[0] = Texture | AlphaReplicate; AlphaOp[1] = Disable;
        TexCoordIndex[1] = CameraSpaceReflectionVector | 1; TextureTransformFlags[1] = Count3 | Projected;
        AddressU[0] = Mirror; MinFilter[15] = Anisotropic; MaxAnisotropy[15] = 16; MipMapLodBias[0] = -1.5;
        MaterialDiffuse = {1, 0.5, 0.25, 1}; MaterialEmissive = float4(0, 0, 0, 1); MaterialPower = 20;
        VertexShader = NULL;
    }
    pass { StencilEnable = true; StencilFunc = Always; StencilPass = Incr; TwoSidedStencilMode = true; CCW_StencilPass = Decr; }
}
technique { pass { Lighting = false; } }
